/*
 * Derives the program's folders from an Environment: application_data_dir builds on
 * user_data_folder and falls back to `cwd`/.data, while plugins_folder ignores XDG entirely and
 * falls back to the given data directory.
 */
#include "platform/app_dirs.hpp"

namespace rh::platform {

std::optional<std::filesystem::path> user_data_folder(const Environment& env) {
  // A relative XDG_DATA_HOME is invalid by the XDG base directory rules and is ignored.
  if (auto xdg = env.text("XDG_DATA_HOME")) {
    std::filesystem::path p(*xdg);
    if (p.is_absolute()) return p;
  }
  if (auto home = env.text("HOME")) {
    return std::filesystem::path(*home) / ".local" / "share";
  }
  return std::nullopt;
}

std::filesystem::path application_data_dir(const Environment& env, const std::filesystem::path& cwd) {
  if (auto base = user_data_folder(env)) return *base / std::string(kAppIdentifier);
  return cwd / ".data";
}

std::filesystem::path plugins_folder(const Environment& env, const std::filesystem::path& data_dir) {
  // USERPROFILE wins over HOME, so with USERPROFILE=/a and HOME=/b the result is
  // /a/.reelharbour_desktop/plugins.
  auto home = env.text("USERPROFILE");
  if (!home) home = env.text("HOME");
  if (home) return std::filesystem::path(*home) / ".reelharbour_desktop" / "plugins";
  return data_dir / "plugins";
}

}  // namespace rh::platform
