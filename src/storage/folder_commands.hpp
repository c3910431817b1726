#pragma once
// Opening a folder in the desktop's file manager and picking a folder with the desktop's
// chooser, for the storage settings and the downloads screen.

#include <filesystem>
#include <optional>
#include <string>

#include "core/runtime.hpp"
#include "platform/environment.hpp"
#include "shell/app_handle.hpp"

namespace rh::storage {

// Makes a missing `path` exist as open_directory does (its parent when the last component looks
// like a file name, "name.ext", else the path itself; failures ignored) and returns the folder
// to show, as an absolute path: `path` itself when it is a folder, else the nearest folder
// above it, so that a file or a link is never handed to the opener.
std::filesystem::path prepare_folder_to_open(const std::filesystem::path& path);

// open_directory: a file (there, and not a folder nor a link to one) is shown selected by the
// session's file manager; when none answers, and for everything else, the folder of `path` is
// opened with the desktop's default handler (a link to a folder: its target). When no handler
// could be started the user is told where the folder is (a message over the window, when there
// is one) and rh::Error "Failed to open Explorer: {}" is thrown, naming the folder too. Blocks
// briefly; call it off the main thread.
void open_directory(const shell::AppHandle& app, const std::filesystem::path& path);

// The folder the chooser starts in for `default_path`: nothing when it is absent or blank;
// else the path trimmed of white space, a relative one taken below the home folder (as the
// download folder is), and when that does not exist yet its nearest existing parent.
std::optional<std::filesystem::path> picker_start_folder(
    const std::optional<std::string>& default_path,
    const platform::Environment& env = platform::Environment::process());

// select_folder: the chooser on the main thread, starting at picker_start_folder, awaited
// without holding a thread. The chosen folder, or nothing when the user cancelled or there is
// no display to show it on.
Task<std::optional<std::string>> select_folder(shell::AppHandle app, std::optional<std::string> default_path);

}  // namespace rh::storage
