#pragma once
// Opening a folder in the desktop's file manager and picking a folder with the desktop's
// chooser, for the storage settings and the downloads screen.

#include <filesystem>
#include <optional>
#include <string>

#include "core/runtime.hpp"

#include "shell/app_handle.hpp"

namespace rh::storage {

// Makes a missing `path` exist as open_directory does (its parent when the last component looks
// like a file name, "name.ext", else the path itself; failures ignored) and returns the folder
// to show, as an absolute path: `path` itself when it is a folder, else the nearest folder
// above it, so that a file or a link is never handed to the opener.
std::filesystem::path prepare_folder_to_open(const std::filesystem::path& path);

// open_directory: a file (there, and not a folder nor a link to one) is shown selected by the
// session's file manager; when none answers, and for everything else, the folder of `path` is
// opened with the desktop's default handler (a link to a folder: its target). Throws rh::Error
// "Failed to open Explorer: {}" when no handler could be started.
void open_directory(const std::filesystem::path& path);

// select_folder: the chooser on the main thread, awaited without holding a thread. The chosen
// folder, or nothing when the user cancelled or there is no display to show it on.
Task<std::optional<std::string>> select_folder(shell::AppHandle app, std::optional<std::string> start_folder);

}  // namespace rh::storage
