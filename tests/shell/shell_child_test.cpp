// Runs of the shell with test commands added, in a child process: this test program starts
// itself again with RH_SHELL_CHILD naming what the child should run (see DISABLED_ShellChild).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <stdexcept>

#include "shell/run.hpp"
#include "support/shell_bridge_process.hpp"
#include "support/shell_test_commands.hpp"

namespace rh::test {
namespace {

std::string self_binary() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

std::vector<std::string> child_argv() {
  return {self_binary(), "--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_ShellChild.Run"};
}

// The child's body: run the shell as RH_SHELL_CHILD says, then end with its status.
TEST(DISABLED_ShellChild, Run) {
  const char* mode = std::getenv("RH_SHELL_CHILD");
  if (!mode) GTEST_SKIP() << "only run as a child";
  shell::RunOptions options;
  std::vector<std::string> args = {"reelharbour"};
  if (std::string_view(mode) == "failing-context") {
    options.context_builder = []() -> shell::AppContext { throw std::runtime_error("no context"); };
  } else if (std::string_view(mode) == "bridge") {
    args.push_back("--bridge");
    options.extra_commands = shell_test_commands();
    options.after_setup = emit_early_events;
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int status = shell::run(static_cast<int>(args.size()), argv.data(), std::move(options));
  std::fflush(nullptr);
  std::_Exit(status);
}

TEST(ShellRun, ContextBuilderFailureGivesOneLineAndStatus101) {
  ChildProcess child(child_argv(), {{"RH_SHELL_CHILD", "failing-context"}});
  EXPECT_EQ(child.wait(), 101);
  EXPECT_EQ(child.stderr_text(), "the generated application context panicked during creation\n");
  EXPECT_EQ(child.drain_stdout().find("[Bridge]"), std::string::npos);
}

class ShellBridgeChild : public ::testing::Test {
 protected:
  void SetUp() override { bridge_ = std::make_unique<BridgeProcess>(child_argv(), EnvOverrides{{"RH_SHELL_CHILD", "bridge"}}); }
  using EnvOverrides = std::map<std::string, std::optional<std::string>>;
  std::unique_ptr<BridgeProcess> bridge_;

  SseStream open_events() {
    HttpRequest req;
    req.target = std::string("/events?token=") + kBridgeTestToken;
    return SseStream(bridge_->port(), req);
  }
};

// A call that fails answers at once while another call is still running; the running one
// then completes normally.
TEST_F(ShellBridgeChild, FailingCommandDoesNotDisturbOthers) {
  auto waiting = std::async(std::launch::async, [&] { return bridge_->invoke("test:wait"); });
  // Give the waiting call time to reach the shell without relying on it for the result: a
  // release that comes first answers 0 and the loop tries again.
  EXPECT_EQ(bridge_->invoke("test:fail"), (nlohmann::json{{"ok", false}, {"error", "deliberate failure"}}));
  EXPECT_EQ(bridge_->invoke("get_watch_history", R"({"limit":"x"})")["ok"], false);
  EXPECT_EQ(bridge_->invoke("test:echo", R"({"value":[1,"two"]})"),
            (nlohmann::json{{"ok", true}, {"value", {1, "two"}}}));
  for (int attempt = 0; attempt < 600 && bridge_->invoke("test:release")["value"] == 0; ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), (nlohmann::json{{"ok", true}, {"value", "released"}}));
}

// The next event this test emitted; the program's own events (the player's start-up state,
// the engine's status) arrive on the same stream and are passed over.
static std::optional<SseEvent> next_test_event(SseStream& stream) {
  for (auto e = stream.next(); e; e = stream.next())
    if (e->name.starts_with("test://")) return e;
  return std::nullopt;
}

TEST_F(ShellBridgeChild, EventsArriveInOrderAndEarlyOnesAreHeldForTheFirstStream) {
  SseStream events = open_events();
  ASSERT_EQ(events.status(), 200);
  for (int i = 0; i < 5; ++i) {
    auto e = next_test_event(events);
    ASSERT_TRUE(e) << "early event " << i;
    EXPECT_EQ(e->name, "test://early");
    EXPECT_EQ(nlohmann::json::parse(e->data), (nlohmann::json{{"i", i}}));
  }
  SseStream second = open_events();
  ASSERT_EQ(bridge_->invoke("test:emit", R"({"name":"test://burst","count":200})")["ok"], true);
  for (SseStream* stream : {&events, &second}) {
    for (int i = 0; i < 200; ++i) {
      auto e = next_test_event(*stream);
      ASSERT_TRUE(e) << "burst event " << i;
      EXPECT_EQ(e->name, "test://burst");
      EXPECT_EQ(nlohmann::json::parse(e->data)["i"], i);
    }
  }
}

}  // namespace
}  // namespace rh::test
