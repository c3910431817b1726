#pragma once
// Removing plugin packages from the plugins folder. Deleting a file can fail while the running
// engine holds it; the removals here then stop the engine, delete, and start it again (without
// the engine's start lock). Log lines go to standard output.
//
//   std::size_t n = co_await uninstall_plugins(state, {"Anime World"});
//   std::size_t all = co_await remove_all_plugin_files(state);  // throws rh::Error

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.hpp"
#include "extensions/plugin_manifest.hpp"
#include "shell/app_state.hpp"

namespace rh::extensions {

// Whether the folder entry `file_name` belongs to the plugin `name`: its lower-cased stem equals
// the name lower-cased with spaces as "_", or the name lower-cased; or both have the same
// non-empty letters-and-digits key; or the whole file name equals the name ignoring ASCII case.
// The extension plays no part. An empty name owns nothing.
bool package_file_belongs_to(std::string_view file_name, std::string_view name);

// Deletes every file of `plugins_dir` that belongs to `name`, printing "[PluginManager]
// Deleting plugin file {}" for each. True when at least one was deleted; false when the folder
// is missing. Throws rh::Error with the system's text when the folder cannot be listed or a
// file cannot be deleted (files deleted before stay deleted).
bool delete_plugin_files(const std::filesystem::path& plugins_dir, std::string_view name);

// Removes every package file of each name; the number of names for which at least one file was
// deleted. Never fails. When a file stays, the engine is stopped, the names are deleted again
// and the engine is started again (not when another program holds its port: see below).
Task<std::size_t> uninstall_plugins(std::shared_ptr<const shell::AppState> state, std::vector<std::string> names);

// Deletes every package file (extension rh3 or jar, any case) of the plugins folder; the number
// deleted. The engine is stopped first and started again after. Throws rh::Error with the
// system's text when the folder cannot be listed or a file cannot be deleted (files deleted
// before stay deleted; the engine stays stopped).
//
// When a program that may not be killed holds the engine port, the removals still delete the
// files (an open file can be deleted on Linux) but start no engine, since none could listen
// there; the reason is printed and kept as the engine's last error.
Task<std::size_t> remove_all_plugin_files(std::shared_ptr<const shell::AppState> state);

// The names of the installed packages that no repository plugin claims, in listing order. A
// package is claimed when its name equals a plugin's name or internal name, or its internal
// name equals a plugin's name (ASCII letters compared without case; internal names are never
// compared with each other).
std::vector<std::string> orphaned_package_names(const std::vector<PluginManifest>& installed,
                                                const std::vector<PluginManifest>& repository_plugins);

// Command cleanup_orphaned_plugins: with no repository plugin at all, every package file is
// removed (the number of files); otherwise the orphans are uninstalled by name (the number of
// names). Throws rh::Error with the database's text when the repositories cannot be read
// (nothing is removed then), or with remove_all_plugin_files's failure.
Task<std::size_t> cleanup_orphaned_plugins(std::shared_ptr<const shell::AppState> state);

}  // namespace rh::extensions
