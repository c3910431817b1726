#pragma once
// Keeping exactly one engine running on the engine port: ensure_running (check, else start
// under the start lock), start_engine (find, spawn, wait for health, wait for providers),
// force_restart (kill, pause, start under the start lock), and the stale-engine kill that
// clears the port. Lines go to standard output with the tag "[EngineClient]".
//
// The kill ends only this user's engines: a process on the port whose command line does not
// carry the engine's main class, or that belongs to another user, is left running, and a start
// that needed the port fails with a text saying so (kept as the last error for the status).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime.hpp"
#include "extensions/engine_client.hpp"

namespace rh::extensions {

// What clearing the engine port did.
struct StaleEngineKill {
  std::vector<pid_t> killed;
  // Why something on the port was left running, when it was.
  std::optional<std::string> refusal;
};

// Ends every engine of this user listening on `port`, printing "Killed stale engine process
// PID {}" for each, and waits (a few seconds at most) for the port to be released. Blocks the
// calling thread; never fails. (clear_engine_port and stop_engine first end the engine started
// here by its pidfd, and print the same line for it.)
StaleEngineKill kill_stale_engine_process(std::uint16_t port);

// True when the engine answers its health check, starting it first when it does not. Callers
// that find the engine down while such a start runs wait for that start and share its outcome;
// they never queue starts of their own behind it.
Task<bool> ensure_running(EngineClient& engine);

// Spawns a new engine and waits for it; true once it passed its health wait. Neither looks
// for a running engine nor takes the start lock.
Task<bool> start_engine(EngineClient& engine);

// Kills the engine and starts a new one, under the start lock. The outcome is left in the
// client (ready flag, last error).
Task<void> force_restart(EngineClient& engine);

// Clears the engine port before a start (on the blocking pool). False when something there had
// to be left running; the reason is then the last error.
Task<bool> clear_engine_port(EngineClient& engine);

// Ends the engine for good: clears the ready flag, stops any later start, ends the engine
// process started here (SIGTERM, SIGKILL after a short grace; also while it is still starting)
// and kills an engine of ours left on the port. Blocks the calling thread; never fails.
void stop_engine(EngineClient& engine);

// The exit hook's stop: stop_engine run on the blocking pool, waited for at most `limit` (after
// which the engine started here gets SIGKILL at once).
void stop_engine_at_exit(std::shared_ptr<EngineClient> engine, std::chrono::milliseconds limit = std::chrono::seconds(6));

// The engine's arguments after the Java executable.
std::vector<std::string> engine_arguments(const std::string& class_path, std::uint16_t port,
                                          const std::optional<std::filesystem::path>& plugins_dir);

}  // namespace rh::extensions
