#include "shell/exit_hook.hpp"

namespace rh::shell {

void on_run_event(const AppHandle& app, RunEvent event) {
  if (event != RunEvent::ExitRequested && event != RunEvent::Exit) return;
  auto state = app.state();
  if (!state) return;
  // The extension engine is not built yet. When it is: set state->engine's ready flag to false
  // and call kill_stale_engine_process with its port (runs on both exit events).
}

}  // namespace rh::shell
