#pragma once
// Free and total space of the file system that holds a path (statvfs).

#include <cstdint>
#include <filesystem>
#include <optional>

namespace rh::platform {

struct DiskSpace {
  std::uint64_t total_bytes = 0;      // size of the file system
  std::uint64_t available_bytes = 0;  // free bytes an unprivileged user may use
};

// Nothing when the file system cannot be asked (the path is missing, for example).
std::optional<DiskSpace> disk_space(const std::filesystem::path& path);

}  // namespace rh::platform
