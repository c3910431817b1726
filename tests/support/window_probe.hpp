#pragma once
// For window tests: commands that look at the program's own windows from inside, as GTK has
// them (no hook in the product).
//
//   test:open_dialogs             resolves with {file_dialogs: n, message_dialogs: n}: the
//                                 visible file choosers and message dialogs right now
//   test:answer_message_dialog {accept?: bool}
//                                 waits (up to a minute) for a visible message dialog, closes
//                                 it (with OK when `accept`) and resolves with {text,
//                                 secondary, title, modal_over_main}; rejects with "no message
//                                 dialog" when none appears
//   test:window_geometry          resolves with the main window's frame (decorations included)
//                                 and its monitor's geometry and work area, each {x, y, width,
//                                 height}, once the window is on the screen

#include "shell/run.hpp"

namespace rh::test {

std::vector<shell::ShellCommand> window_probe_commands();

}  // namespace rh::test
