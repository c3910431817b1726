#pragma once
// Telling the user where a folder is when no file manager could show it: a message over the
// program's window with the folder's path, which the user can select and copy.

#include <filesystem>

namespace rh::platform {

// Shows the message (not modal; closed by its button). Does nothing without a display or a
// window. Main thread.
void tell_folder_location(const std::filesystem::path& folder);

}  // namespace rh::platform
