#pragma once
// Program entry: sets the process's locale (numbers in the C form, for libmpv) before any
// thread starts, builds the application context on its own thread, then runs either the
// window (GTK main loop) or, with --bridge, the headless bridge on 127.0.0.1.
//
//   reelharbour                      the window "main"
//   reelharbour --bridge [--bridge-port N]
//                                    no window; commands and events over loopback HTTP

#include <functional>
#include <string>
#include <vector>

#include "shell/app_context.hpp"
#include "shell/app_handle.hpp"
#include "shell/dispatch.hpp"

namespace rh::shell {

// What a caller may add to or change in a run (the program uses the defaults; tests add
// commands of their own and a page script).
struct RunOptions {
  std::function<AppContext()> context_builder = generated_context;
  std::vector<ShellCommand> extra_commands;  // answered besides the shell's own commands
  std::string page_script;                   // run in the page's top frame after the bridge shim
  std::function<void(const AppHandle&)> after_setup;  // main thread, right after the start-up hook
};

// Returns the exit status; once the event loop has run, the process ends inside.
int run(int argc, char** argv);
int run(int argc, char** argv, RunOptions options);

}  // namespace rh::shell
