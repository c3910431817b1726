#pragma once
// For window tests: a command that answers the program's next file dialog the way a user
// would, through GTK's own dialog (no hook in the product). On the main thread, it waits for a
// visible file chooser dialog, reads what the dialog proposes, and answers it:
//
//   test:answer_file_dialog {response: "accept"|"cancel"|"close", file?: path, after_ms?: n}
//     resolves with {title, action ("save"|"open"|...), folder, name, confirms_overwrite}
//     once it has answered (with `file` chosen first, for an open dialog); rejects with
//     "no file dialog" when none appears within a minute. "close" closes the dialog's window
//     as the window manager's close button does; `after_ms` leaves the dialog open that long
//     first, as a user taking their time.

#include "shell/run.hpp"

namespace rh::test {

shell::ShellCommand file_dialog_command();

}  // namespace rh::test
