#pragma once
// Showing a folder in the desktop's file manager: the folder's absolute file URI handed to the
// default handler of folders (GIO), no shell involved.

#include <filesystem>

namespace rh::platform {

// Opens `folder` with the desktop's default handler. `folder` should be a folder; the URI is
// built from its absolute form. Throws rh::Error with GIO's text when no handler could be
// started. May block briefly (desktop services); call it off the main thread.
void open_folder_with_system(const std::filesystem::path& folder);

}  // namespace rh::platform
