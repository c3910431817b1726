// The engine's life bound to the program's, with the real program in bridge mode and the real
// engine.jar: whenever the program ends (a termination request at any moment of the engine's
// start, or SIGKILL) no engine of its own is left, and a search after the engine was killed
// starts it again and finds the sample titles.
//
// The program's engine is told apart from other engines on this machine by an environment
// entry that only this test's program (and so its engine) carries.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/sample_site.hpp"
#include "support/shell_bridge_process.hpp"

namespace rh::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kMarkerName = "REELHARBOUR_TEST_RUN";
constexpr const char* kEngineMainClass = "com.quenmarov.reelharbour.desktop.MainKt";

fs::path engine_dir() { return fs::path(RH_BINARY_DIR) / "engine"; }

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The numbers of the processes whose environment holds `entry` ("NAME=value").
std::vector<pid_t> processes_with(const std::string& entry) {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  while (dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    const std::string env = read_all("/proc/" + std::string(e->d_name) + "/environ");
    std::size_t start = 0;
    while (start < env.size()) {
      std::size_t stop = env.find('\0', start);
      if (stop == std::string::npos) stop = env.size();
      if (env.compare(start, stop - start, entry) == 0) {
        found.push_back(static_cast<pid_t>(pid));
        break;
      }
      start = stop + 1;
    }
  }
  ::closedir(proc);
  return found;
}

bool is_engine(pid_t pid) {
  return read_all("/proc/" + std::to_string(pid) + "/cmdline").find(kEngineMainClass) != std::string::npos;
}

// The engines among the marked processes.
std::vector<pid_t> engines_with(const std::string& entry) {
  std::vector<pid_t> engines;
  for (pid_t pid : processes_with(entry))
    if (is_engine(pid)) engines.push_back(pid);
  return engines;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// One program run: its own home with the sample packages installed and its own marker.
class MarkedRun {
 public:
  MarkedRun() {
    static std::atomic<int> counter{0};
    marker_ = std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const fs::path plugins = fs::path(home_.path()) / ".reelharbour_desktop" / "plugins";
    fs::create_directories(plugins);
    fs::copy_file(engine_dir() / "samples" / "sample-java.rh3", plugins / "sample-java.rh3");
  }

  std::string entry() const { return std::string(kMarkerName) + "=" + marker_; }

  std::unique_ptr<BridgeProcess> start(std::map<std::string, std::optional<std::string>> env = {}) {
    env["HOME"] = home_.path();
    env["XDG_DATA_HOME"] = home_.path() + "/data";
    env[kMarkerName] = marker_;
    return std::make_unique<BridgeProcess>(std::vector<std::string>{program_binary(), "--bridge"}, std::move(env));
  }

 private:
  TempDir home_;
  std::string marker_;
};

class EngineLifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(engine_dir() / "engine.jar")) GTEST_SKIP() << "engine.jar is not built";
  }
};

TEST_F(EngineLifetime, ATerminationAtAnyMomentOfTheStartLeavesNoEngine) {
  bool saw_engine = false;
  // The moments fall at different points of the start, whatever the load; the last round (0)
  // waits for the engine itself, so some round always ends a running engine.
  for (auto moment : {200ms, 1000ms, 2000ms, 3000ms, 4000ms, 0ms}) {
    SCOPED_TRACE(moment == 0ms ? std::string("once the engine runs") : std::to_string(moment.count()) + " ms");
    MarkedRun run;
    auto bridge = run.start();
    if (moment == 0ms) {
      EXPECT_TRUE(eventually([&] { return !engines_with(run.entry()).empty(); }, 180s)) << "the engine never ran";
    } else {
      std::this_thread::sleep_for(moment);
    }
    saw_engine = saw_engine || !engines_with(run.entry()).empty();
    bridge->child().signal(SIGTERM);
    ASSERT_TRUE(bridge->child().wait(30s)) << "the program did not end";
    EXPECT_TRUE(eventually([&] { return processes_with(run.entry()).empty(); }, 30s))
        << "left behind: " << ::testing::PrintToString(processes_with(run.entry()));
  }
  EXPECT_TRUE(saw_engine) << "no moment caught the engine running";
}

// SIGKILL gives the program no exit hook: the engine's parent-death signal ends it.
TEST_F(EngineLifetime, AKilledProgramTakesItsEngineWithIt) {
  MarkedRun run;
  auto bridge = run.start();
  ASSERT_TRUE(eventually([&] { return !engines_with(run.entry()).empty(); }, 180s));
  bridge->child().signal(SIGKILL);
  ASSERT_TRUE(bridge->child().wait(30s));
  EXPECT_TRUE(eventually([&] { return processes_with(run.entry()).empty(); }, 30s))
      << "left behind: " << ::testing::PrintToString(processes_with(run.entry()));
}

TEST_F(EngineLifetime, ASearchAfterTheEngineWasKilledFindsTheSampleTitles) {
  auto site = serve_sample_site(fs::path(RH_SOURCE_DIR) / "engine" / "samples" / "site");
  MarkedRun run;
  auto bridge = run.start({{"REELHARBOUR_SAMPLE_SITE_URL", "http://127.0.0.1:" + std::to_string(site->port())}});
  const std::string search = R"({"query":"moon","provider":"Sample Java"})";
  auto titles = [&] {
    std::vector<std::string> names;
    try {
      const auto reply = bridge->invoke("search_media", search);
      if (reply.value("ok", false))
        for (const auto& item : reply["value"]) names.push_back(item["name"].get<std::string>());
    } catch (const std::exception&) {
      // no answer in time: none yet
    }
    return names;
  };
  ASSERT_TRUE(eventually([&] { return !titles().empty(); }, 90s)) << "the engine never answered";

  const auto engines = engines_with(run.entry());
  ASSERT_EQ(engines.size(), 1u);
  ASSERT_EQ(::kill(engines[0], SIGKILL), 0);
  ASSERT_TRUE(eventually([&] { return engines_with(run.entry()) != engines; }, 60s));

  EXPECT_THAT(titles(), ::testing::ElementsAre("Moonlit Harbour", "Paper Lanterns & Ink"));
  const auto restarted = engines_with(run.entry());
  ASSERT_EQ(restarted.size(), 1u);
  EXPECT_NE(restarted[0], engines[0]);
}

}  // namespace
}  // namespace rh::test
