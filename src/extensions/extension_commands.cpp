#include "extensions/extension_commands.hpp"

#include "extensions/engine_status.hpp"
#include "shell/command_bodies.hpp"

namespace rh::extensions {

void register_extension_commands(shell::CommandBodies& bodies) {
  bodies.add("get_engine_status", [](shell::CommandCall call) -> Task<json::Value> {
    auto engine = call.state->engine;
    co_return co_await get_engine_status(*engine);
  });
  bodies.add("restart_engine", [](shell::CommandCall call) -> Task<json::Value> {
    auto engine = call.state->engine;
    co_return co_await restart_engine(*engine);
  });
}

}  // namespace rh::extensions
