#include "extensions/engine_process.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "core/error.hpp"
#include "core/log.hpp"
#include "extensions/engine_child.hpp"
#include "extensions/java_discovery.hpp"
#include "platform/port_owner.hpp"

namespace rh::extensions {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kNoEngineJar = "Could not locate engine JAR (engine.jar) — .rh3 extensions unavailable";
constexpr std::string_view kNoJava = "Java 17+ runtime not found — neither bundled JRE nor system Java was detected";
constexpr std::string_view kNeverHealthy = "Engine process spawned but failed to become healthy within 25 seconds";

constexpr int kHealthPasses = 100;
constexpr auto kHealthPause = 250ms;
constexpr int kProviderPasses = 60;
constexpr auto kProviderPause = 500ms;
constexpr auto kRestartPause = 2s;
// How long the kill waits for killed engines to release the port.
constexpr auto kReleaseWait = 3s;
// How long a started engine gets to end after SIGTERM before SIGKILL.
constexpr auto kEndGrace = std::chrono::milliseconds(2000);
constexpr std::string_view kExiting = "The program is exiting — the engine is not started";
constexpr std::string_view kExitedEarly = "Engine process exited before it became healthy";

// Prints the failure, keeps it as the last error, and answers false.
bool fail(EngineClient& engine, std::string text) {
  log::out("[EngineClient] {}", text);
  engine.set_last_error(std::move(text));
  return false;
}

// The `ready` rule after a passed health check: set it, and say so when it was clear.
void note_healthy(EngineClient& engine) {
  if (!engine.ready().exchange(true)) log::out("[EngineClient] Headless .rh3 engine active on {}", engine.base_url());
}

bool is_our_engine(const platform::PortOwner& owner) {
  if (owner.uid() != ::geteuid() || owner.pid() == ::getpid()) return false;
  const auto& args = owner.command_line();
  return std::find(args.begin(), args.end(), kEngineMainClass) != args.end();
}

// Ends the engine started here, also while it is still starting and does not listen yet (the
// port kill would not find it then), and names it as the port kill names what it ends.
void end_started_engine(const std::shared_ptr<EngineChild>& child) {
  if (!child || !child->running()) return;
  child->end(kEndGrace);
  log::out("[EngineClient] Killed stale engine process PID {}", child->pid());
}

std::string program_name(const platform::PortOwner& owner) {
  if (owner.command_line().empty()) return "unknown program";
  return path_text(fs::path(owner.command_line().front()).filename());
}

// What the engine start found on disk.
struct Launch {
  std::optional<fs::path> jar;
  std::optional<fs::path> java;
  bool bundled = false;
  std::optional<fs::path> stubs;
};

Launch find_launch(const EngineSearchRoots& roots) {
  Launch launch;
  launch.jar = find_engine_jar(roots);
  if (!launch.jar) return launch;
  launch.java = find_bundled_java(roots);
  launch.bundled = launch.java.has_value();
  if (!launch.java) launch.java = find_system_java(roots);
  if (!launch.java) return launch;
  launch.stubs = find_stubs_jar(roots);
  return launch;
}

}  // namespace

std::vector<std::string> engine_arguments(const std::string& class_path, std::uint16_t port,
                                          const std::optional<fs::path>& plugins_dir) {
  std::vector<std::string> args{"-Xverify:none", "-XX:TieredStopAtLevel=1", "-Djava.awt.headless=true",
                                "-Xms32m",       "-Xmx512m",               "-cp",
                                class_path,      std::string(kEngineMainClass), "--server",
                                "--port",        std::to_string(port)};
  if (plugins_dir) {
    args.emplace_back("--plugins-dir");
    args.push_back(plugins_dir->string());
  }
  return args;
}

StaleEngineKill kill_stale_engine_process(std::uint16_t port) {
  StaleEngineKill result;
  auto owners = platform::listening_port_owners(port);
  for (const auto& owner : owners) {
    if (!is_our_engine(owner)) {
      result.refusal = fmt::format(
          "Engine port {} is in use by another program ({}, PID {}) that is not a Reelharbour engine of this user — "
          "it was left running",
          port, program_name(owner), owner.pid());
      continue;
    }
    owner.kill();
    result.killed.push_back(owner.pid());
    log::out("[EngineClient] Killed stale engine process PID {}", owner.pid());
  }
  if (owners.empty() && platform::has_listener(port)) {
    result.refusal =
        fmt::format("Engine port {} is in use by a program of another user — it was left running", port);
  }
  // A killed process lets go of its socket a moment later; wait for that so the next engine
  // can bind the port.
  if (!result.killed.empty() && !result.refusal) {
    const auto until = std::chrono::steady_clock::now() + kReleaseWait;
    while (platform::has_listener(port) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(20ms);
    }
  }
  return result;
}

Task<bool> clear_engine_port(EngineClient& engine) {
  const std::uint16_t port = engine.port();
  std::shared_ptr<EngineChild> child = engine.child_watch()->child();
  auto clear = [port, child] {
    // Ended by its pidfd first, so its end counts as asked for.
    end_started_engine(child);
    return kill_stale_engine_process(port);
  };
  StaleEngineKill kill = co_await run_blocking(engine.runtime(), std::move(clear));
  if (kill.refusal) co_return fail(engine, *kill.refusal);
  co_return true;
}

namespace {

// The start ensure_running shares: under the start lock, health checked again (a restart may
// have brought the engine up meanwhile), then the port cleared and a new engine started.
Task<bool> start_under_lock(EngineClient& engine) {
  auto guard = co_await engine.start_lock().acquire();
  if (co_await engine.check_health()) {
    note_healthy(engine);
    co_return true;
  }
  log::out("[EngineClient] Engine not running or unresponsive — starting now");
  engine.ready().store(false);
  if (!co_await clear_engine_port(engine)) co_return false;
  const bool started = co_await start_engine(engine);
  if (started) engine.ready().store(true);
  co_return started;
}

}  // namespace

Task<bool> ensure_running(EngineClient& engine) {
  if (co_await engine.check_health()) {
    note_healthy(engine);
    co_return true;
  }
  // Every caller that finds the engine down while a start runs waits for that start.
  auto start = [&engine] { return start_under_lock(engine); };
  co_return co_await engine.shared_start().join_or_run(std::move(start));
}

Task<bool> start_engine(EngineClient& engine) {
  const EngineSearchRoots& roots = engine.search_roots();
  const Launch launch = co_await run_blocking(engine.runtime(), [&roots] { return find_launch(roots); });
  if (!launch.jar) co_return fail(engine, std::string(kNoEngineJar));
  if (!launch.java) co_return fail(engine, std::string(kNoJava));

  fs::path workdir = launch.jar->parent_path();
  if (workdir.empty()) workdir = ".";
  const std::string class_path =
      launch.stubs ? path_text(*launch.stubs) + ":" + path_text(*launch.jar) : path_text(*launch.jar);
  const std::string java_text = path_text(*launch.java);

  log::out("[EngineClient] Spawning engine: java={} (bundled: {}) cp=... MainClass={}", java_text, launch.bundled,
           kEngineMainClass);
  if (launch.stubs) {
    log::out("[EngineClient] Android stubs injected — AppCompatActivity crash prevented");
  } else {
    log::out("[EngineClient] Warning: android-stubs.jar not found");
  }

  // A bare "java" is looked up on the same search path that found it.
  const fs::path program = find_on_search_path(launch.java->string(), roots.search_path).value_or(*launch.java);
  std::shared_ptr<EngineChild> child;
  try {
    const auto args = engine_arguments(class_path, engine.port(), engine.plugins_dir());
    std::weak_ptr<EngineChildWatch> watch = engine.child_watch();
    auto on_exit = [watch](const EngineChild* ended, bool expected) {
      if (auto w = watch.lock()) w->child_ended(ended, expected);
    };
    child = engine.child_watch()->start([&] { return spawn_engine_child(program, args, workdir, on_exit); });
  } catch (const std::exception& e) {
    co_return fail(engine, fmt::format("Failed to spawn engine with {}: {}", java_text, describe(e)));
  }
  if (!child) co_return fail(engine, std::string(kExiting));

  bool healthy = false;
  for (int pass = 1; pass <= kHealthPasses; ++pass) {
    co_await sleep_for(kHealthPause);
    if (co_await engine.check_health()) {
      log::out("[EngineClient] Engine /health passed after {}ms", pass * 250);
      healthy = true;
      break;
    }
    if (pass % 20 == 0) log::out("[EngineClient] Waiting for engine health... ({}s/25s)", pass * 250 / 1000);
    // An engine that has ended will not become healthy (its port taken, a broken Java).
    if (!child->running()) co_return fail(engine, std::string(kExitedEarly));
  }
  if (!healthy) co_return fail(engine, std::string(kNeverHealthy));

  engine.set_last_error(std::nullopt);

  for (int pass = 1; pass <= kProviderPasses; ++pass) {
    try {
      auto providers = co_await engine.list_providers();
      if (!providers.empty()) {
        log::out("[EngineClient] Engine fully ready: {} providers loaded after {}ms", providers.size(), pass * 500);
        co_return true;
      }
    } catch (const http::Cancelled&) {
      throw;
    } catch (const std::exception&) {
      // not yet
    }
    co_await sleep_for(kProviderPause);
    if (pass % 10 == 0) log::out("[EngineClient] Waiting for plugins to load... ({}s/30s)", pass * 500 / 1000);
  }
  log::out("[EngineClient] Engine healthy (providers still loading or empty)");
  co_return true;
}

Task<void> force_restart(EngineClient& engine) {
  auto guard = co_await engine.start_lock().acquire();
  log::out("[EngineClient] Force-restarting .rh3 engine...");
  engine.ready().store(false);
  const bool cleared = co_await clear_engine_port(engine);
  co_await sleep_for(kRestartPause);
  if (cleared && co_await start_engine(engine)) engine.ready().store(true);
}

void stop_engine(EngineClient& engine) {
  engine.ready().store(false);
  // No engine is started after this; the one started here ends even while it is starting.
  end_started_engine(engine.child_watch()->close());
  StaleEngineKill kill = kill_stale_engine_process(engine.port());
  if (kill.refusal) log::out("[EngineClient] {}", *kill.refusal);
}

void stop_engine_at_exit(std::shared_ptr<EngineClient> engine, std::chrono::milliseconds limit) {
  engine->ready().store(false);
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  asio::post(engine->runtime().blocking_pool(), [engine, done] {
    stop_engine(*engine);
    done->set_value();
  });
  if (finished.wait_for(limit) == std::future_status::ready) return;
  // The pool is stuck: at least make sure the engine started here does not outlive the program.
  if (auto child = engine->child_watch()->close()) child->kill_now();
}

}  // namespace rh::extensions
