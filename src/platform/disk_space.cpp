/*
 * Asks statvfs about the file system holding a path and turns its block counts into bytes.
 */
#include "platform/disk_space.hpp"

#include <sys/statvfs.h>

namespace rh::platform {

std::optional<DiskSpace> disk_space(const std::filesystem::path& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
  // Block counts are in f_frsize units, with f_bsize used when that is zero: 1000 blocks of 4096
  // give 4096000 bytes.
  const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  return DiskSpace{static_cast<std::uint64_t>(info.f_blocks) * unit,
                   static_cast<std::uint64_t>(info.f_bavail) * unit};
}

}  // namespace rh::platform
