// The engine brought up, listed, reloaded, restarted and stopped for real: engine.jar and the
// sample packages of this build, each test on its own port and plugins folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "extensions/engine_status.hpp"
#include "extensions/engine_fixture.hpp"
#include "support/recording_host.hpp"

namespace rh::test {
namespace {

using extensions::EngineProviderInfo;
using extensions::EngineStatus;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// The manifest "name" of a sample package's source.
std::string manifest_name(const std::string& sample) {
  // Reads the sample's manifest from the source tree, so the expected provider names follow the
  // samples rather than being written out in each test.
  std::ifstream in(fs::path(RH_SOURCE_DIR) / "engine" / "samples" / sample / "plugin.json");
  return json::Value::parse(in).at("name").get<std::string>();
}

// The names are sorted, so the ElementsAre comparisons below hold whatever order the engine lists
// its providers in.
std::vector<std::string> names(const std::vector<EngineProviderInfo>& providers) {
  std::vector<std::string> out;
  for (const auto& p : providers) out.push_back(p.name);
  std::sort(out.begin(), out.end());
  return out;
}

// The startup task must raise exactly two events: engine-ready with a JSON null payload, then
// engine-status-changed carrying the full status, whose provider count must match a later listing.
TEST_F(EngineTest, StartFromNothingEndsReadyWithProvidersCounted) {
  install("sample-site");
  install("sample-java");
  make_engine();
  // The RecordingHost collects every event emitted through the app built by recording_app, so the
  // order and payloads of the startup task's events can be checked after it has run on the
  // runtime.
  auto host = std::make_shared<RecordingHost>();
  runtime.spawn(extensions::engine_startup_task(engine, recording_app(runtime, host)));

  auto changed = host->wait_for("engine-status-changed");
  ASSERT_TRUE(changed) << "no status event";
  const auto events = host->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "engine-ready");
  EXPECT_EQ(events[0].payload, "null");

  const auto status = json::parse<EngineStatus>(changed->payload);
  EXPECT_TRUE(status.is_healthy);
  EXPECT_TRUE(status.engine_jar_found);
  // The jar must be the one in this build's engine output folder, and Java must come from the
  // system rather than from a bundled runtime.
  EXPECT_EQ(status.engine_jar_path, (engine_build_dir() / "engine.jar").string());
  EXPECT_TRUE(status.stubs_jar_found);
  EXPECT_TRUE(status.java_found);
  EXPECT_FALSE(status.java_is_bundled);
  EXPECT_EQ(status.error, std::nullopt);
  EXPECT_TRUE(engine->ready().load());

  // Both samples are listed under their manifest names, and the status counted them all.
  const auto providers = run(engine->list_providers());
  // IsSupersetOf is used rather than an exact match because the Java sample may list more
  // providers than its manifest name, yet the status count must still equal the full listing.
  EXPECT_THAT(names(providers), ::testing::IsSupersetOf({manifest_name("sample-java"), manifest_name("sample-site")}));
  EXPECT_EQ(status.providers_count, providers.size());

  // A second ensure_running finds it healthy and starts nothing.
  EXPECT_TRUE(run(extensions::ensure_running(*engine)));
}

TEST_F(EngineTest, ReloadFollowsPackageFilesAddedAndRemoved) {
  install("sample-site");
  make_engine();
  ASSERT_TRUE(run(extensions::ensure_running(*engine)));
  EXPECT_THAT(names(run(engine->list_providers())), ElementsAre(manifest_name("sample-site")));

  install("sample-java");
  run(engine->reload_extensions());
  EXPECT_THAT(names(run(engine->list_providers())),
              UnorderedElementsAre(manifest_name("sample-java"), manifest_name("sample-site")));

  fs::remove(plugins / "sample-site.rh3");
  run(engine->reload_extensions());
  EXPECT_THAT(names(run(engine->list_providers())), ElementsAre(manifest_name("sample-java")));
}

// A stale engine is started by hand on the fixture's port and plugins folder before the client
// exists; restart_engine must kill it, start its own engine and report one provider.
TEST_F(EngineTest, RestartKillsAStaleEngineAndReplacesIt) {
  install("sample-site");
  auto java = extensions::find_system_java(build_roots());
  ASSERT_TRUE(java);
  // The class path joins the stubs jar and the engine jar with the Unix separator.
  const std::string cp = (engine_build_dir() / "android-stubs.jar").string() + ":" + (engine_build_dir() / "engine.jar").string();
  ChildProcess stale({extensions::find_on_search_path(java->string(), std::getenv("PATH")).value_or(*java).string(),
                      "-cp", cp, std::string(extensions::kEngineMainClass), "--server", "--port", std::to_string(port),
                      "--plugins-dir", plugins.string()},
                     {});
  // Waiting for the listening line ensures the stale engine already holds the port when the client
  // is made.
  ASSERT_TRUE(stale.line_matching([](const std::string& l) { return l.find("[Engine] Listening") != std::string::npos; }));

  make_engine();
  const auto status = json::parse<EngineStatus>(json::to_string(run(extensions::restart_engine(*engine))));
  // A process ended by SIGKILL is expected back as 128 plus signal 9, so 137: the stale engine was
  // killed, not asked to stop.
  EXPECT_EQ(stale.wait(std::chrono::seconds(30)), 128 + SIGKILL);
  EXPECT_TRUE(status.is_healthy);
  EXPECT_EQ(status.providers_count, 1u);
  EXPECT_EQ(status.error, std::nullopt);

  // Exactly one process listens on the port afterwards, and it is not the stale one, so the engine
  // was replaced rather than reused.
  auto owners = platform::listening_port_owners(port);
  ASSERT_EQ(owners.size(), 1u);
  EXPECT_NE(owners[0].pid(), stale.pid());
}

// A program that is not the engine holds the port: ensure_running fails, the listener survives,
// and the status error names the port, the listener's PID and that it was left running.
TEST_F(EngineTest, AForeignListenerIsLeftAloneAndTheStatusSaysWhy) {
  install("sample-site");
  ForeignListener foreign(port);
  make_engine();

  EXPECT_FALSE(run(extensions::ensure_running(*engine)));
  EXPECT_TRUE(foreign.still_running());
  const auto status = run(extensions::get_status(*engine));
  EXPECT_FALSE(status.is_healthy);
  ASSERT_TRUE(status.error);
  EXPECT_THAT(*status.error, HasSubstr(fmt::format("Engine port {} is in use by another program", port)));
  EXPECT_THAT(*status.error, HasSubstr(fmt::format("PID {}", foreign.pid())));
  EXPECT_THAT(*status.error, HasSubstr("left running"));

  // The exit hook's kill leaves it alone too.
  extensions::stop_engine(*engine);
  EXPECT_TRUE(foreign.still_running());
  engine.reset();
  port = 0;  // the listener is gone with the test, not through the engine
}

// restart_engine is issued while a first ensure_running is under way; captured stdout shows
// whether the restart waited for that start to finish.
TEST_F(EngineTest, RestartDuringAStartWaitsForTheStartLock) {
  install("sample-site");
  make_engine();
  ::testing::internal::CaptureStdout();
  std::atomic<bool> first_done{false};
  runtime.spawn([](extensions::EngineClient& e, std::atomic<bool>& done) -> Task<void> {
    co_await extensions::ensure_running(e);
    done = true;
  }(*engine, first_done));
  // The restart is only issued after the first start has taken the start lock or has already
  // finished, so it cannot begin before that start does.
  ASSERT_TRUE(eventually([&] { return engine->start_lock().held() || first_done; }));

  // The restart's result is turned into JSON text and parsed back into an EngineStatus to read its
  // fields.
  const auto status = json::parse<EngineStatus>(json::to_string(run(extensions::restart_engine(*engine))));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(first_done);
  EXPECT_TRUE(status.is_healthy);

  // The first start finished its provider wait before the restart began.
  const auto ready_line = out.find("[EngineClient] Engine fully ready");
  const auto restart_line = out.find("[EngineClient] Force-restarting .rh3 engine...");
  ASSERT_NE(ready_line, std::string::npos) << out;
  ASSERT_NE(restart_line, std::string::npos) << out;
  EXPECT_LT(ready_line, restart_line);
  // find equal to rfind means the phrase occurs at most once, so no second start was logged.
  EXPECT_EQ(out.find("starting now"), out.rfind("starting now")) << "one start through ensure_running";
}

// stop_engine, as run by the exit hook, clears the ready flag at once; the port is freed soon
// after, a second call must do no harm, and health checks then fail.
TEST_F(EngineTest, TheExitHookLeavesNothingListening) {
  install("sample-site");
  make_engine();
  ASSERT_TRUE(run(extensions::ensure_running(*engine)));
  ASSERT_TRUE(platform::has_listener(port));

  extensions::stop_engine(*engine);
  EXPECT_FALSE(engine->ready().load());
  EXPECT_TRUE(eventually([&] { return !platform::has_listener(port); }));
  // The second exit event finds nothing left to end.
  extensions::stop_engine(*engine);
  EXPECT_FALSE(run(engine->check_health()));
}

// Callers that find the engine down while a start runs wait for that start rather than queue
// starts of their own, however long it takes and however it ends: here an engine that stays
// alive without ever answering, until it dies.
TEST_F(EngineTest, CallersThatFindTheEngineDownShareTheStartInProgress) {
  // A dud Java is written into a temporary folder and the engine is made with roots that use it;
  // per the test's comment it lives without answering, and dud_java_runs records each run.
  TempDir java_dir;
  const fs::path java_folder(java_dir.path());
  write_dud_java(java_folder);
  make_engine(roots_without_java(true, java_folder));
  ::testing::internal::CaptureStdout();
  // Four callers: one runs the start, and the other three must wait on it, which
  // shared_start().waiting() counts.
  constexpr int kCallers = 4;
  std::atomic<int> finished{0};
  std::atomic<int> running{0};
  for (int i = 0; i < kCallers; ++i) {
    runtime.spawn([](extensions::EngineClient& e, std::atomic<int>& done, std::atomic<int>& up) -> Task<void> {
      if (co_await extensions::ensure_running(e)) ++up;
      ++done;
    }(*engine, finished, running));
  }
  // Three callers, kCallers minus one, must be parked on the shared start before the engine is
  // killed; the 90-second limit leaves the start time to get there.
  ASSERT_TRUE(eventually([&] { return engine->shared_start().waiting() == kCallers - 1; }, std::chrono::seconds(90)));
  // One recorded line means exactly one dud run, so the waiting callers started nothing of their
  // own.
  ASSERT_TRUE(eventually([&] { return line_count(dud_java_runs(java_folder)) == 1; }));
  // Killing the child ends the start, and every caller must then see it fail with one shared
  // error.
  ASSERT_EQ(::kill(engine->child_watch()->child()->pid(), SIGKILL), 0);

  ASSERT_TRUE(eventually([&] { return finished == kCallers; }, std::chrono::seconds(90)));
  const std::string out = ::testing::internal::GetCapturedStdout();
  // No caller saw a running engine, one engine was started in all, and the shared start is over.
  EXPECT_EQ(running, 0);
  EXPECT_EQ(line_count(dud_java_runs(java_folder)), 1u) << "one engine started";
  EXPECT_EQ(out.find("starting now"), out.rfind("starting now")) << out;
  EXPECT_EQ(engine->last_error(), "Engine process exited before it became healthy");
  EXPECT_FALSE(engine->shared_start().running());
}

// The engine started here is ended by its pidfd even before it listens, and after the stop
// nothing starts a new one.
TEST_F(EngineTest, TheStopEndsAnEngineStillStartingAndBlocksLaterStarts) {
  // stop_engine is called while the started child may not yet listen; it must end that child, make
  // the start return false, and refuse any later start with the exiting message.
  install("sample-site");
  make_engine();
  std::atomic<int> started{-1};
  runtime.spawn([](extensions::EngineClient& e, std::atomic<int>& result) -> Task<void> {
    result = co_await extensions::ensure_running(e) ? 1 : 0;
  }(*engine, started));
  // The stop is made only once a child exists, so there is a process for it to end.
  ASSERT_TRUE(eventually([&] { return engine->child_watch()->child() != nullptr; }));
  const auto child = engine->child_watch()->child();

  extensions::stop_engine(*engine);
  EXPECT_FALSE(child->running());
  EXPECT_TRUE(eventually([&] { return started != -1; }));
  EXPECT_EQ(started, 0) << "the start saw its engine end";

  EXPECT_FALSE(run(extensions::ensure_running(*engine)));
  EXPECT_EQ(engine->last_error(), "The program is exiting — the engine is not started");
  // The watch still holds the old child, so no new process was spawned.
  EXPECT_EQ(engine->child_watch()->child(), child);
}

// An engine that dies on its own clears the ready flag and is announced with its status; an
// engine ended by a restart is not (the restart names the engine it killed).
TEST_F(EngineTest, AnEngineThatDiesIsAnnounced) {
  // watch_engine_exits announces engine deaths through the recording host; a restart's kill must
  // raise no event, while a SIGKILL to the new engine must raise one unhealthy status change and
  // clear ready.
  install("sample-site");
  make_engine();
  auto host = std::make_shared<RecordingHost>();
  extensions::watch_engine_exits(engine, recording_app(runtime, host));
  ASSERT_TRUE(run(extensions::ensure_running(*engine)));
  const pid_t first = engine->child_watch()->child()->pid();
  ::testing::internal::CaptureStdout();
  run(extensions::restart_engine(*engine));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr(fmt::format("[EngineClient] Killed stale engine process PID {}\n", first)));
  const auto child = engine->child_watch()->child();
  ASSERT_TRUE(child->running());
  EXPECT_TRUE(host->events().empty()) << "the restart's kill is no surprise";

  // Killing the replacement behind the client's back is the death that must be announced.
  ASSERT_EQ(::kill(child->pid(), SIGKILL), 0);
  const auto changed = host->wait_for("engine-status-changed");
  ASSERT_TRUE(changed);
  EXPECT_FALSE(json::parse<EngineStatus>(changed->payload).is_healthy);
  EXPECT_FALSE(engine->ready().load());
  EXPECT_EQ(host->events().size(), 1u);
}

// One missing-piece case: label names the instantiation, with_engine_jar is whether the engine jar
// is expected to be found, and error is the exact text expected in the status.
struct MissingCase {
  const char* label;
  bool with_engine_jar;
  const char* error;
};

class EngineMissingTest : public EngineTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(EngineMissingTest, StartUpAndRestartReportWhatIsMissing) {
  const MissingCase& c = GetParam();
  TempDir empty;
  // The roots are built from an empty temporary folder and the case's jar choice; Java is expected
  // missing in both cases.
  make_engine(roots_without_java(c.with_engine_jar, empty.path()));
  auto host = std::make_shared<RecordingHost>();
  runtime.spawn(extensions::engine_startup_task(engine, recording_app(runtime, host)));

  ASSERT_TRUE(host->wait_for("engine-status-changed"));
  const auto events = host->events();
  // A failed start raises engine-error and then engine-status-changed, both with the same status
  // payload.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "engine-error");
  EXPECT_EQ(events[1].name, "engine-status-changed");
  EXPECT_EQ(events[0].payload, events[1].payload);
  // The status from the startup event and the one returned by a restart must both report the same
  // missing pieces, with no Java path and no providers.
  for (const auto& status : {json::parse<EngineStatus>(events[1].payload),
                             json::parse<EngineStatus>(json::to_string(run(extensions::restart_engine(*engine))))}) {
    EXPECT_FALSE(status.is_healthy);
    EXPECT_EQ(status.engine_jar_found, c.with_engine_jar);
    EXPECT_EQ(status.engine_jar_path.has_value(), c.with_engine_jar);
    EXPECT_FALSE(status.java_found);
    EXPECT_FALSE(status.java_is_bundled);
    EXPECT_EQ(status.java_path, std::nullopt);
    EXPECT_EQ(status.providers_count, 0u);
    EXPECT_EQ(status.error, std::string(c.error));
  }
  EXPECT_FALSE(engine->ready().load());
  EXPECT_FALSE(platform::has_listener(port));
}

INSTANTIATE_TEST_SUITE_P(
    Engine, EngineMissingTest,
    ::testing::Values(
        MissingCase{"NoJava", true,
                    "Java 17+ runtime not found — neither bundled JRE nor system Java was detected"},
        MissingCase{"NoEngineJar", false, "Could not locate engine JAR (engine.jar) — .rh3 extensions unavailable"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace rh::test
