#pragma once
// The exit hook: sees every application event on the main thread and, on the two exit events,
// stops what must not outlive the program. It never keeps the program from exiting.

#include "shell/app_handle.hpp"

namespace rh::shell {

enum class RunEvent {
  Ready,          // the event loop is running
  WindowEvent,    // any window or web view event
  ExitRequested,  // the last window was closed or a termination signal arrived
  Exit,           // the event loop is ending
};

void on_run_event(const AppHandle& app, RunEvent event);

}  // namespace rh::shell
