/*
 * Registers three command bodies: two for the engine status, and one that lists installed plugins
 * on the blocking pool.
 */
#include "extensions/extension_commands.hpp"

#include "extensions/engine_status.hpp"
#include "extensions/installed_plugins.hpp"
#include "shell/command_bodies.hpp"

namespace rh::extensions {

void register_extension_commands(shell::CommandBodies& bodies) {
  bodies.add("get_engine_status", [](shell::CommandCall call) -> Task<json::Value> {
    // Copying the shared pointer into the coroutine keeps the engine alive across the await.
    auto engine = call.state->engine;
    co_return co_await get_engine_status(*engine);
  });
  bodies.add("restart_engine", [](shell::CommandCall call) -> Task<json::Value> {
    auto engine = call.state->engine;
    co_return co_await restart_engine(*engine);
  });
  bodies.add("list_installed_plugins", [](shell::CommandCall call) -> Task<json::Value> {
    auto plugins = call.state->plugin_manager;
    auto db = call.state->database;
    // The job copies both pointers because it runs on another thread after this frame suspends.
    auto job = [plugins, db] { return json::to_value(list_installed_plugins(*plugins, *db)); };
    co_return co_await run_blocking(call.app.runtime(), std::move(job));
  });
}

}  // namespace rh::extensions
