#pragma once
// Showing folders and files in the desktop's file manager, no shell involved: a folder's
// absolute file URI goes to the default handler of folders (GIO); a file is shown selected
// in its folder through the freedesktop file manager interface on the session bus
// (org.freedesktop.FileManager1.ShowItems), or its folder is opened when no file manager
// answers there.

#include <filesystem>

namespace rh::platform {

// Opens `folder` with the desktop's default handler. `folder` should be a folder; the URI is
// built from its absolute form. Throws rh::Error with GIO's text when no handler could be
// started. May block briefly (desktop services); call it off the main thread.
void open_folder_with_system(const std::filesystem::path& folder);

// Asks the session's file manager to show `file` selected in its folder. False (nothing
// shown) when there is no session bus or no file manager answers on it. Blocks until the
// file manager answers or a few seconds have passed; call it off the main thread.
bool show_file_in_file_manager(const std::filesystem::path& file);

}  // namespace rh::platform
