#pragma once
// Where the program keeps its files on Linux, computed over an environment so that the rules
// can be checked as a table.

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/environment.hpp"

namespace rh::platform {

// The application identifier; it names the per-user data directory.
inline constexpr std::string_view kAppIdentifier = "com.quenmarov.reelharbour.desktop";

// The per-user data folder: $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
// Nothing when neither gives one.
std::optional<std::filesystem::path> user_data_folder(const Environment& env);

// The application data directory: the user data folder joined with the identifier; when there
// is no user data folder, `cwd` joined with ".data". The directory is not created here.
std::filesystem::path application_data_dir(const Environment& env, const std::filesystem::path& cwd);

// The plugins folder: USERPROFILE, else HOME, joined with ".reelharbour_desktop" and "plugins";
// when neither is set (or is empty or not UTF-8), the data directory joined with "plugins".
std::filesystem::path plugins_folder(const Environment& env, const std::filesystem::path& data_dir);

}  // namespace rh::platform
