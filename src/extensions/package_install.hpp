#pragma once
// Installing plugin packages: downloading one a repository offers, or copying a file the user
// picked, into the plugins folder, then asking the engine to reload. What lies in the folder is
// what is installed. Log lines go to standard output.
//
// Downloads check server certificates, fetch only http and https (redirects included), take
// only a 2xx reply, at most 64 MiB, and, when the plugin carries a file hash, only bytes whose
// SHA-256 matches it. A package file is written whole under a temporary name in the folder and
// then renamed, so a failed install leaves no file and an existing package stays as it was.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/http_client.hpp"
#include "core/runtime.hpp"
#include "extensions/plugin_manager.hpp"
#include "extensions/plugin_manifest.hpp"
#include "shell/app_state.hpp"

namespace rh::extensions {

inline constexpr std::size_t kPackageBodyCap = std::size_t{64} << 20;

// Lower-case hex SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);

// The SHA-256 a plugin's file hash names, in lower-case hex: 64 hex digits in any case,
// optionally after "sha256:" (any case), white space around ignored. Nothing for an empty or
// absent hash, and for any other form (which the install then treats as absent).
std::optional<std::string> expected_sha256(const std::optional<std::string>& file_hash);

// Downloads the plugin's package with `client` (the plugin manager's) and saves it in the manager's folder as its
// name (spaces as "_") with ".jar" when the URL ends with ".jar", else ".rh3", replacing a
// file of that name; hashing and writing run on `runtime`'s blocking pool. The saved path;
// throws rh::Error with the reason.
Task<std::filesystem::path> download_extension(Runtime& runtime, std::shared_ptr<const PluginManager> manager,
                                               std::shared_ptr<http::Client> client, PluginManifest plugin);

// Command install_plugin: download, then a reload whose outcome is ignored. The saved path.
Task<std::string> install_plugin(std::shared_ptr<const shell::AppState> state, PluginManifest plugin);

// Command install_all_plugins: each plugin in turn, failures skipped; one reload at the end
// (also for an empty list). The number saved.
Task<std::size_t> install_all_plugins(std::shared_ptr<const shell::AppState> state,
                                      std::vector<PluginManifest> plugins);

// Command install_plugin_from_file: copies the file into the plugins folder under its own
// name, then a reload. The new path; throws rh::Error with "File does not exist: {}",
// "Invalid file path", "Not a regular file: {}" (a FIFO, socket or device, which could block
// the copy for ever) or the system's copy error. The file work runs on the blocking pool. A file that already is the destination is
// left as it is.
Task<std::string> install_plugin_from_file(std::shared_ptr<const shell::AppState> state, std::string file_path);

}  // namespace rh::extensions
