#pragma once
// Whether the extension engine works and, if not, why: the EngineStatus record, the routine
// that fills it, the bodies of the commands get_engine_status and restart_engine, and the
// start-up task that brings the engine up and announces the outcome with the events
// "engine-ready", "engine-error" and "engine-status-changed".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "extensions/engine_client.hpp"
#include "shell/app_handle.hpp"

namespace rh::extensions {

struct EngineStatus {
  bool is_healthy = false;
  bool engine_jar_found = false;
  std::optional<std::string> engine_jar_path;
  bool stubs_jar_found = false;
  bool java_found = false;
  bool java_is_bundled = false;
  std::optional<std::string> java_path;
  std::uint64_t providers_count = 0;
  std::optional<std::string> error;  // the client's last start failure
};
RH_JSON_RECORD(EngineStatus, is_healthy, engine_jar_found, engine_jar_path, stubs_jar_found, java_found,
               java_is_bundled, java_path, providers_count, error)

inline constexpr std::string_view kEngineReadyEvent = "engine-ready";
inline constexpr std::string_view kEngineErrorEvent = "engine-error";
inline constexpr std::string_view kEngineStatusChangedEvent = "engine-status-changed";

// The status on one line: "EngineStatus { is_healthy: true, ..., error: null }".
std::string status_line(const EngineStatus& status);

// A fresh report: health check, file searches, provider count when healthy, last error.
// Starts, kills and logs nothing, never waits for the start lock, never fails.
Task<EngineStatus> get_status(EngineClient& engine);

// From now on an engine process started by this client that ends without being asked to
// clears the ready flag and sends "engine-status-changed" with the status after it.
void watch_engine_exits(const std::shared_ptr<EngineClient>& engine, shell::AppHandle app);

// Brings the engine up once at start-up and reports through the events; spawned, not awaited.
// Watches for the engine's unexpected end from the start (watch_engine_exits).
Task<void> engine_startup_task(std::shared_ptr<EngineClient> engine, shell::AppHandle app);

// Command get_engine_status: the status now.
Task<json::Value> get_engine_status(EngineClient& engine);
// Command restart_engine: kill and start under the start lock, then the status. A failed start
// shows in the status, it is not an error of the command.
Task<json::Value> restart_engine(EngineClient& engine);

}  // namespace rh::extensions
