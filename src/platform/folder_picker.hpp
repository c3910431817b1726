#pragma once
// The desktop's folder chooser (GtkFileChooserNative). Main thread only.

#include <functional>
#include <optional>
#include <string>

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

}  // namespace rh::platform
