#include "storage/storage_locations.hpp"

#include <fts.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fmt/format.h>

#include <memory>
#include <system_error>

#include "core/unicode_text.hpp"
#include "extensions/java_discovery.hpp"
#include "platform/disk_space.hpp"

namespace rh::storage {

namespace fs = std::filesystem;

namespace {


std::optional<std::string> home_variable(const platform::Environment& env, std::string_view name) {
  auto value = env.raw(name);
  if (!value || !platform::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

struct FtsCloser {
  void operator()(FTS* fts) const { fts_close(fts); }
};

}  // namespace

fs::path home_folder(const platform::Environment& env) {
  if (auto profile = home_variable(env, "USERPROFILE")) return *profile;
  if (auto home = home_variable(env, "HOME")) return *home;
  return ".";
}

fs::path resolve_download_dir(std::optional<std::string_view> custom, const platform::Environment& env) {
  if (custom) {
    const std::string_view trimmed = unicode::trim_white_space(*custom);
    if (!trimmed.empty()) {
      fs::path path{std::string(trimmed)};
      if (path.is_absolute()) return path;
      return home_folder(env) / path;
    }
  }
  return home_folder(env) / "Downloads" / "Reelharbour";
}

DirStats dir_stats(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  if (!S_ISDIR(info.st_mode)) return {static_cast<std::uint64_t>(info.st_size), 1};

  // A physical walk (links are reported, never followed) that stays on the file system of the
  // folder it starts in; the root itself is followed when it is a link. fts reads the sizes
  // with lstat and never opens a file. No chdir: the process's working folder is shared.
  std::string root = path.native();
  char* roots[] = {root.data(), nullptr};
  std::unique_ptr<FTS, FtsCloser> fts(fts_open(roots, FTS_PHYSICAL | FTS_COMFOLLOW | FTS_NOCHDIR, nullptr));
  if (!fts) return {};
  DirStats stats;
  while (FTSENT* entry = fts_read(fts.get())) {
    switch (entry->fts_info) {
      case FTS_F:
      case FTS_DEFAULT:  // sockets, pipes, devices: counted like files, never opened
        stats.files += 1;
        stats.bytes += static_cast<std::uint64_t>(entry->fts_statp->st_size);
        break;
      case FTS_D:
        if (entry->fts_level > 0 && entry->fts_statp->st_dev != info.st_dev)
          fts_set(fts.get(), entry, FTS_SKIP);  // a mount point: another file system
        break;
      default:  // links, folders that cannot be read, entries that cannot be stat'ed, cycles
        break;
    }
  }
  return stats;
}

std::string format_bytes(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
  const auto n = static_cast<double>(bytes);
  if (bytes < kKiB) return fmt::format("{} B", bytes);
  if (bytes < kMiB) return fmt::format("{:.1f} KB", n / static_cast<double>(kKiB));
  if (bytes < kGiB) return fmt::format("{:.1f} MB", n / static_cast<double>(kMiB));
  return fmt::format("{:.2f} GB", n / static_cast<double>(kGiB));
}

StorageDiskInfo storage_disk_info(std::optional<std::string_view> download_path, const platform::Environment& env) {
  const fs::path folder = resolve_download_dir(download_path, env);
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  const DirStats held = dir_stats(folder);
  const platform::DiskSpace space =
      platform::disk_space(folder).value_or(platform::DiskSpace{kFallbackTotalBytes, kFallbackAvailableBytes});
  const std::uint64_t used =
      space.available_bytes > space.total_bytes ? 0 : space.total_bytes - space.available_bytes;

  StorageDiskInfo info;
  info.total_space_bytes = space.total_bytes;
  info.available_space_bytes = space.available_bytes;
  info.used_space_bytes = used;
  info.reelharbour_download_bytes = held.bytes;
  info.formatted_total = format_bytes(space.total_bytes);
  info.formatted_available = format_bytes(space.available_bytes);
  info.formatted_used = format_bytes(used);
  info.formatted_reelharbour = format_bytes(held.bytes);
  info.download_path = extensions::path_text(folder);
  return info;
}

}  // namespace rh::storage
