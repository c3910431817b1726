/*
 * Builds the engine's status report and sends it to the page. get_status awaits the health check,
 * runs the file searches on the blocking pool through find_files, and asks for the provider count
 * only when the engine is healthy. status_line flattens a report into one log line. The start-up
 * task installs the exit watch first, then awaits ensure_running and a fresh report, and emits its
 * events from those two results. The exit listener holds only a weak reference, and it spawns its
 * report because a plain callback cannot await.
 */
#include "extensions/engine_status.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "extensions/engine_process.hpp"
#include "extensions/java_discovery.hpp"

namespace rh::extensions {

namespace {

// What the file searches found, gathered on the blocking pool.
struct FilesFound {
  std::optional<std::filesystem::path> jar;
  bool stubs = false;
  std::optional<std::filesystem::path> java;
  bool bundled = false;
};

// A bundled Java wins. The system search runs only when none is found, and `bundled` is set before
// that fallback, so it is true only for a runtime shipped beside the program.
FilesFound find_files(const EngineSearchRoots& roots) {
  FilesFound found;
  found.jar = find_engine_jar(roots);
  found.stubs = find_stubs_jar(roots).has_value();
  found.java = find_bundled_java(roots);
  found.bundled = found.java.has_value();
  if (!found.java) found.java = find_system_java(roots);
  return found;
}

}  // namespace

std::string status_line(const EngineStatus& status) {
  const json::Value value = json::to_value(status);
  std::string line = "EngineStatus {";
  bool first = true;
  // Each field of the JSON record becomes "key: value". The first field follows a space and the
  // rest follow ", ", giving "EngineStatus { is_healthy: true, ... }".
  for (auto it = value.begin(); it != value.end(); ++it) {
    line += first ? " " : ", ";
    first = false;
    line += it.key();
    line += ": ";
    // Compact dump with no indentation. Invalid UTF-8 in a text field is replaced rather than
    // thrown, so a log line can always be built.
    line += it->dump(-1, ' ', false, json::Value::error_handler_t::replace);
  }
  line += " }";
  return line;
}

Task<EngineStatus> get_status(EngineClient& engine) {
  EngineStatus status;
  status.is_healthy = co_await engine.check_health();

  const EngineSearchRoots& roots = engine.search_roots();
  // The searches touch the file system, so they run on the blocking pool. `roots` is captured by
  // reference, so the engine must outlive this await.
  const FilesFound found = co_await run_blocking(engine.runtime(), [&roots] { return find_files(roots); });
  status.engine_jar_found = found.jar.has_value();
  if (found.jar) status.engine_jar_path = path_text(*found.jar);
  status.stubs_jar_found = found.stubs;
  status.java_found = found.java.has_value();
  status.java_is_bundled = found.bundled;
  if (found.java) status.java_path = path_text(*found.java);

  // Providers are asked for only after a passing health check. A cancellation is rethrown so the
  // caller's cancel goes through, and any other failure reports zero providers.
  if (status.is_healthy) {
    try {
      status.providers_count = (co_await engine.list_providers()).size();
    } catch (const http::Cancelled&) {
      throw;
    } catch (const std::exception&) {
      status.providers_count = 0;
    }
  }
  // Read after every await, so an error from a start that finished meanwhile is included.
  status.error = engine.last_error();
  co_return status;
}

namespace {

// After the engine ended on its own: the status as it is now, to the page.
Task<void> announce_engine_exit(std::shared_ptr<EngineClient> engine, shell::AppHandle app) {
  const EngineStatus status = co_await get_status(*engine);
  app.emit(kEngineStatusChangedEvent, json::to_value(status));
}

}  // namespace

void watch_engine_exits(const std::shared_ptr<EngineClient>& engine, shell::AppHandle app) {
  // The listener keeps only a weak reference, so it does not keep the client alive. Once the
  // client is gone, an exit does nothing.
  std::weak_ptr<EngineClient> weak = engine;
  engine->child_watch()->set_unexpected_exit_listener([weak, app] {
    auto client = weak.lock();
    if (!client) return;
    // The ready flag is cleared at once. The report needs awaits, so it is spawned rather than run
    // inside this callback.
    client->ready().store(false);
    log::err("[EngineClient] Engine process ended unexpectedly");
    client->runtime().spawn(announce_engine_exit(client, app), "[EngineClient]");
  });
}

Task<void> engine_startup_task(std::shared_ptr<EngineClient> engine, shell::AppHandle app) {
  // Installed before the start, so an exit during or right after start-up is already announced.
  watch_engine_exits(engine, app);
  const bool running = co_await ensure_running(*engine);
  const EngineStatus status = co_await get_status(*engine);
  // Built once and sent both with "engine-error" and with "engine-status-changed".
  const json::Value payload = json::to_value(status);
  if (running) {
    log::out("[EngineClient] Engine ready: {}", status_line(status));
    app.emit(kEngineReadyEvent, nullptr);
  } else {
    log::err("[EngineClient] Engine offline/error: {}", status_line(status));
    app.emit(kEngineErrorEvent, payload);
  }
  app.emit(kEngineStatusChangedEvent, payload);
}

Task<json::Value> get_engine_status(EngineClient& engine) { co_return json::to_value(co_await get_status(engine)); }

Task<json::Value> restart_engine(EngineClient& engine) {
  // The outcome of the restart is not checked here; a failed start shows in the report's health
  // and error fields.
  co_await force_restart(engine);
  co_return json::to_value(co_await get_status(engine));
}

}  // namespace rh::extensions
