#include "shell/exit_hook.hpp"

#include "extensions/engine_process.hpp"

namespace rh::shell {

void on_run_event(const AppHandle& app, RunEvent event) {
  if (event != RunEvent::ExitRequested && event != RunEvent::Exit) return;
  auto state = app.state();
  if (!state) return;
  // Runs on both exit events: clears the ready flag and ends the engine on its port.
  if (state->engine) extensions::stop_engine(*state->engine);
}

}  // namespace rh::shell
