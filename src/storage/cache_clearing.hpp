#pragma once
// Emptying the cache folder under the application data folder, and the answer both clean-ups
// of the storage settings give (cache clearing and orphaned-package clearing).

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/json/json.hpp"

namespace rh::storage {

// The answer of clear_directory_cache.
struct CacheClearResult {
  std::uint64_t freed_bytes = 0;
  std::string formatted_freed;
  std::uint64_t deleted_count = 0;
  std::string message;
};
RH_JSON_RECORD(CacheClearResult, freed_bytes, formatted_freed, deleted_count, message)

struct ClearedFiles {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  bool operator==(const ClearedFiles&) const = default;
};

// Deletes every regular file below `folder` and every sub-folder that is empty afterwards;
// `folder` itself stays. Links are left alone and never followed, so nothing outside `folder`
// is touched; nor is anything that is neither a file nor a folder. Files that cannot be
// deleted stay and are not counted, and so do their folders. `folder` must be a folder itself,
// not a link to one; otherwise nothing happens. Never fails.
ClearedFiles clear_dir_contents(const std::filesystem::path& folder);

// Empties data_dir/"cache" and reports what went.
CacheClearResult clear_cache_folder(const std::filesystem::path& data_dir);

}  // namespace rh::storage
