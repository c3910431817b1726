#pragma once
// Where the download folder is, how much a folder holds and how a byte count reads to a
// person; and the disk report of the download folder built from them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"
#include "platform/environment.hpp"

namespace rh::storage {

// USERPROFILE when set and valid UTF-8 (an empty value counts as set), else HOME by the same
// rule, else ".".
std::filesystem::path home_folder(const platform::Environment& env);

// The download folder: the custom text trimmed of white space when that leaves anything (an
// absolute path as it is, a relative one below the home folder), else
// home/"Downloads"/"Reelharbour". Nothing is created.
std::filesystem::path resolve_download_dir(std::optional<std::string_view> custom,
                                           const platform::Environment& env = platform::Environment::process());

struct DirStats {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  bool operator==(const DirStats&) const = default;
};

// The bytes and the number of files below `path`. A link given as `path` is followed; links
// inside are never followed and add nothing, nor do folders on another file system (mount
// points) or entries that cannot be read. A path that is not a folder counts as one file of its
// size. Never fails: what cannot be read counts as empty.
DirStats dir_stats(const std::filesystem::path& path);

// "512 B", "1.5 KB", "1.0 MB", "2.00 GB" (1024-based; GB is the largest unit).
std::string format_bytes(std::uint64_t bytes);

// The reply of get_storage_disk_info.
struct StorageDiskInfo {
  std::uint64_t total_space_bytes = 0;
  std::uint64_t available_space_bytes = 0;
  std::uint64_t used_space_bytes = 0;
  std::uint64_t reelharbour_download_bytes = 0;
  std::string formatted_total;
  std::string formatted_available;
  std::string formatted_used;
  std::string formatted_reelharbour;
  std::string download_path;
};
RH_JSON_RECORD(StorageDiskInfo, total_space_bytes, available_space_bytes, used_space_bytes,
               reelharbour_download_bytes, formatted_total, formatted_available, formatted_used,
               formatted_reelharbour, download_path)

// Used when the file system of the download folder cannot be asked.
inline constexpr std::uint64_t kFallbackTotalBytes = 536870912000ULL;      // 500 GiB
inline constexpr std::uint64_t kFallbackAvailableBytes = 107374182400ULL;  // 100 GiB

// Creates the download folder (a failure is ignored), measures it and asks for the space of
// its disk. Never fails. Blocks for the walk of the folder.
StorageDiskInfo storage_disk_info(std::optional<std::string_view> download_path,
                                  const platform::Environment& env = platform::Environment::process());

}  // namespace rh::storage
