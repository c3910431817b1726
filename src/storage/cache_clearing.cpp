#include "storage/cache_clearing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "storage/storage_locations.hpp"

namespace rh::storage {

namespace {

// Every step goes through the descriptor of the folder being emptied (openat, fstatat,
// unlinkat) with O_NOFOLLOW, so an entry swapped for a link while the walk runs can never lead
// it out of the cache folder.
ClearedFiles clear_open_folder(int folder_fd) {
  ClearedFiles cleared;
  // fdopendir takes over the descriptor; a duplicate keeps ours usable for the *at calls.
  const int list_fd = ::dup(folder_fd);
  if (list_fd < 0) return cleared;
  DIR* listing = ::fdopendir(list_fd);
  if (listing == nullptr) {
    ::close(list_fd);
    return cleared;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);

  for (const std::string& name : names) {
    struct stat info {};
    if (::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      const int sub = ::openat(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      const ClearedFiles inner = clear_open_folder(sub);
      ::close(sub);
      cleared.bytes += inner.bytes;
      cleared.files += inner.files;
      ::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR);  // fails while something stayed inside
    } else if (S_ISREG(info.st_mode)) {
      if (::unlinkat(folder_fd, name.c_str(), 0) == 0) {
        cleared.files += 1;
        cleared.bytes += static_cast<std::uint64_t>(info.st_size);
      }
    }
    // Links, pipes, sockets and devices are left alone.
  }
  return cleared;
}

}  // namespace

ClearedFiles clear_dir_contents(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  const ClearedFiles cleared = clear_open_folder(fd);
  ::close(fd);
  return cleared;
}

CacheClearResult clear_cache_folder(const std::filesystem::path& data_dir) {
  const ClearedFiles cleared = clear_dir_contents(data_dir / "cache");
  CacheClearResult result;
  result.freed_bytes = cleared.bytes;
  result.formatted_freed = format_bytes(cleared.bytes);
  result.deleted_count = cleared.files;
  result.message = fmt::format("Cleared {} temporary files, freeing {}.", cleared.files, result.formatted_freed);
  return result;
}

}  // namespace rh::storage
