#include "storage/folder_commands.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include <future>
#include <memory>
#include <system_error>

#include "core/error.hpp"
#include "core/unicode_text.hpp"
#include "platform/folder_opener.hpp"
#include "platform/folder_notice.hpp"
#include "platform/folder_picker.hpp"
#include "shell/app_handle.hpp"
#include "storage/storage_locations.hpp"

namespace rh::storage {

namespace fs = std::filesystem;

namespace {

bool exists_followed(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool is_real_folder(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A link whose target is a folder.
bool is_link_to_folder(const fs::path& path) {
  struct stat link {}, target {};
  return ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && ::stat(path.c_str(), &target) == 0 &&
         S_ISDIR(target.st_mode);
}

// Anything that is there and is neither a folder nor a link to one: a file (or a link to one,
// or a dangling link), which the file manager shows selected in its folder.
bool is_file_to_select(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && !is_link_to_folder(path);
}

// "name.ext" but not ".name": a dot after the first character of the last component.
bool looks_like_file_name(const fs::path& path) {
  return path.filename().native().find('.', 1) != std::string::npos;
}

}  // namespace

fs::path prepare_folder_to_open(const fs::path& path) {
  std::error_code ec;
  if (!exists_followed(path)) {
    if (looks_like_file_name(path)) fs::create_directories(path.parent_path(), ec);
    else fs::create_directories(path, ec);
  }
  fs::path candidate = fs::absolute(path, ec);
  if (ec) candidate = path;
  candidate = candidate.lexically_normal();
  if (!candidate.has_filename() && candidate.has_relative_path()) candidate = candidate.parent_path();  // "a/b/"
  while (!is_real_folder(candidate) && candidate.has_relative_path()) candidate = candidate.parent_path();
  return candidate;
}

void open_directory(const shell::AppHandle& app, const fs::path& path) {
  const fs::path folder = prepare_folder_to_open(path);
  try {
    // A file: shown selected by the file manager when one answers, else its folder opens.
    if (is_file_to_select(path) && platform::show_file_in_file_manager(path)) return;
    // A link to a folder opens its target (the link's own path, followed by the handler).
    if (is_link_to_folder(path)) return platform::open_folder_with_system(path);
    platform::open_folder_with_system(folder);
  } catch (const std::exception& e) {
    // Nothing could show it: the user still learns where it is.
    std::error_code ec;
    const fs::path link = fs::absolute(path, ec).lexically_normal();
    const fs::path shown = is_link_to_folder(path) && !ec ? link : folder;
    app.run_on_main([shown] { platform::tell_folder_location(shown); });
    throw Error(fmt::format("Failed to open Explorer: {} (the folder is {})", e.what(), shown.string()));
  }
}

std::optional<fs::path> picker_start_folder(const std::optional<std::string>& default_path,
                                            const platform::Environment& env) {
  if (!default_path || unicode::trim_white_space(*default_path).empty()) return std::nullopt;
  fs::path folder = resolve_download_dir(*default_path, env).lexically_normal();
  std::error_code ec;
  while (!fs::is_directory(folder, ec) && folder.has_relative_path()) folder = folder.parent_path();
  if (!fs::is_directory(folder, ec)) return std::nullopt;
  return folder;
}

Task<std::optional<std::string>> select_folder(shell::AppHandle app, std::optional<std::string> default_path) {
  const std::optional<fs::path> start = picker_start_folder(default_path);
  // The dialog lives on the main thread; this task resumes when it closes, holding no thread
  // meanwhile.
  auto run_on_main = [app](std::function<void()> job) { app.run_on_main(std::move(job)); };
  auto picking = platform::pick_folder_async(std::move(run_on_main), start ? start->string() : "");
  co_return co_await std::move(picking);
}

}  // namespace rh::storage
