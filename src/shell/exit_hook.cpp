#include "shell/exit_hook.hpp"

#include "extensions/engine_process.hpp"

namespace rh::shell {

void on_run_event(const AppHandle& app, RunEvent event) {
  if (event != RunEvent::ExitRequested && event != RunEvent::Exit) return;
  auto state = app.state();
  if (!state) return;
  // Runs on both exit events: clears the ready flag, ends the engine started by this program
  // (also while it is still starting) and any engine of ours left on its port. The work runs
  // on the blocking pool; the main thread only waits for it, within a bound.
  if (state->engine) extensions::stop_engine_at_exit(state->engine);
}

}  // namespace rh::shell
