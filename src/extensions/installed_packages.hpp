#pragma once
// The installed packages: every "*.rh3" and "*.jar" file directly in the plugins folder, as
// PluginManifest records, in file-name order (byte order; the folder's own order is
// arbitrary). A package yields the record built from its manifest entry ("plugin.json" or
// "manifest.json", at the root or in any folder of the archive), with an icon from the
// manifest or from an "icon.png"/"icon.jpg" entry; a package that cannot be opened or read, or
// has no usable manifest, yields the fallback record. Package problems never fail a listing.
//
// Listings are called on every search, so records are kept per file and reused while the
// file's size, modification and change times and inode stay the same: a repeated listing
// only lists the folder and looks at each file's status. A file changed in the last moments
// (its change time within the settle time) is not kept, since a second change within the
// file system's time granularity would leave its times as they were.

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "extensions/plugin_manifest.hpp"

namespace rh::extensions {

// The most one manifest entry, or one icon entry, may decode to; a larger entry is unreadable.
inline constexpr std::size_t kManifestEntryCap = std::size_t{16} << 20;
inline constexpr std::size_t kIconEntryCap = std::size_t{8} << 20;

// The record of the package at `path`, reading the file (no cache). `size` is the file's size
// as the folder listing saw it. Never fails.
PluginManifest read_installed_package(const std::filesystem::path& path, std::optional<std::int64_t> size);

// Records of package files, reused while a file is unchanged. Safe to use from several
// threads; two listings at once may both read a changed file.
class InstalledPackagesCache {
 public:
  static constexpr std::chrono::nanoseconds kDefaultSettleTime = std::chrono::seconds(2);

  explicit InstalledPackagesCache(std::chrono::nanoseconds settle_time = kDefaultSettleTime)
      : settle_time_(settle_time) {}

  // The listing of the folder: empty when the folder's status cannot be read; throws rh::Error
  // with the system's error text when the folder cannot be listed.
  std::vector<PluginManifest> list(const std::filesystem::path& plugins_dir);

  // How many package files were read rather than taken from the cache, since creation.
  std::uint64_t packages_read() const;

 private:
  // What identifies one version of a file.
  struct FileKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t mode = 0;
    std::int64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    bool operator==(const FileKey&) const = default;
  };
  struct Cached {
    FileKey key;
    PluginManifest record;
  };
  // File name -> record, for one folder. A listing takes the folder's map as a shared,
  // never-changed snapshot and reads it without the lock; it stores a new map only when some
  // file was added, changed or removed.
  using FolderCache = std::unordered_map<std::string, std::shared_ptr<const Cached>>;

  static FileKey key_of(const struct stat& status);

  const std::chrono::nanoseconds settle_time_;
  mutable std::mutex mutex_;
  // guarded by mutex_; folder path -> its files
  std::map<std::string, std::shared_ptr<const FolderCache>> folders_;
  std::uint64_t packages_read_ = 0;              // guarded by mutex_
};

// The listing through one cache shared by the whole program.
std::vector<PluginManifest> list_installed_packages(const std::filesystem::path& plugins_dir);

}  // namespace rh::extensions
