#pragma once
// The storage directories report of the settings screen: always the same six folders in the
// same order, each measured at the moment of the call.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace rh::storage {

// One folder of the report.
struct StorageDirectory {
  std::string id;
  std::string name;
  std::string category;
  std::string description;
  std::string path;  // bytes that are not UTF-8 replaced by U+FFFD
  bool exists = false;
  std::uint64_t file_count = 0;
  std::uint64_t total_bytes = 0;
  std::string formatted_size;
  bool can_browse = false;
  bool can_clear = false;
  bool can_open = false;
};
RH_JSON_RECORD(StorageDirectory, id, name, category, description, path, exists, file_count, total_bytes,
               formatted_size, can_browse, can_clear, can_open)

// The folders the report measures, found by the caller.
struct StorageFolders {
  std::filesystem::path plugins_dir;
  std::filesystem::path download_dir;  // resolve_download_dir of the settings' choice
  std::filesystem::path data_dir;
  std::filesystem::path engine_dir;    // the engine archive's folder, else the working folder, else empty
};

// The six entries: extensions, downloads, app_data, engine, cache (data_dir/"cache") and mpv
// (data_dir/"mpv"). Creates nothing; never fails. Blocks for the walks.
std::vector<StorageDirectory> storage_directories(const StorageFolders& folders);

// The folder of the engine archive found on this machine; the working folder when there is
// none; the empty path when that cannot be read either.
std::filesystem::path engine_folder();

}  // namespace rh::storage
