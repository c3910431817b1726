#pragma once
// The desktop's folder chooser (GtkFileChooserNative), shown on the main thread.

#include <functional>
#include <optional>
#include <string>

#include "core/runtime.hpp"

namespace rh::platform {

// The chosen folder as UTF-8 text (invalid bytes replaced), or nothing
// when the user cancelled or nothing usable came back.
using FolderPicked = std::function<void(std::optional<std::string>)>;

// True when a display is open, so that a dialog can be shown (false in the headless run).
bool can_show_dialogs();

// Shows a modal "Select Reelharbour Storage Directory" chooser over the application's window,
// starting in `start_folder` when it is not empty, and calls `done` once on the main thread
// when it closes. Without a display `done` is called at once with nothing. Main thread.
void pick_folder(const std::string& start_folder, FolderPicked done);

// Hands a job to the main thread (the shell's way to reach it).
using MainThreadRunner = std::function<void(std::function<void()>)>;

// pick_folder for a task: the dialog is shown through `run_on_main`, and the awaiting task
// resumes on its own executor with the choice when the dialog closes. No thread waits while
// the dialog is open. Any thread.
Task<std::optional<std::string>> pick_folder_async(MainThreadRunner run_on_main, std::string start_folder);

}  // namespace rh::platform
