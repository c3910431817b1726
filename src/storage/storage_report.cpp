/*
 * Builds the storage report of the settings screen. storage_directories first counts the .rh3
 * entries of the plugins folder and sizes the database file, and writes both figures into the
 * descriptions. It then measures six fixed entries in a fixed order through measure. measure walks
 * each path with dir_stats, checks separately with stat whether the path exists, and formats the
 * size. engine_folder supplies the engine path that the caller puts into StorageFolders.
 */
#include "storage/storage_report.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include <system_error>

#include "extensions/java_discovery.hpp"
#include "storage/database.hpp"
#include "storage/storage_locations.hpp"

namespace rh::storage {

namespace fs = std::filesystem;

namespace {

// Entries directly inside the folder whose extension is exactly "rh3", files and folders
// alike; 0 when the folder cannot be listed.
std::uint64_t count_rh3_entries(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  std::uint64_t count = 0;
  // increment(ec) is used instead of ++, so a read error ends the loop instead of throwing, and
  // the count keeps the entries seen so far.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".rh3") ++count;
  return count;
}

// id, name and category point to string literals; description and path are owned and are moved or
// converted into the result.
struct Entry {
  const char* id;
  const char* name;
  const char* category;
  std::string description;
  fs::path path;
  bool can_browse, can_clear;
};

StorageDirectory measure(Entry entry) {
  struct stat info {};
  const DirStats stats = dir_stats(entry.path);
  StorageDirectory d;
  d.id = entry.id;
  d.name = entry.name;
  d.category = entry.category;
  d.description = std::move(entry.description);
  d.path = extensions::path_text(entry.path);
  // Existence is checked on its own because dir_stats gives zeros both for a missing path and for
  // an empty folder; an empty path is never passed to stat.
  d.exists = !entry.path.empty() && ::stat(entry.path.c_str(), &info) == 0;
  d.file_count = stats.files;
  d.total_bytes = stats.bytes;
  d.formatted_size = format_bytes(stats.bytes);
  d.can_browse = entry.can_browse;
  d.can_clear = entry.can_clear;
  // can_open is true for every entry, even one that does not exist.
  d.can_open = true;
  return d;
}

}  // namespace

std::vector<StorageDirectory> storage_directories(const StorageFolders& folders) {
  const std::uint64_t packages = count_rh3_entries(folders.plugins_dir);
  // dir_stats on a plain file counts it as one file of its own size, so this is the size of the
  // database file alone; it is 0 when the file is missing.
  const std::uint64_t database_bytes = dir_stats(folders.data_dir / kDatabaseFileName).bytes;
  std::vector<StorageDirectory> report;
  // With 3 packages found, the description reads "Directory where 3 installed .rh3 provider
  // plugins...".
  report.push_back(measure({"extensions", "Extensions & Plugins Location", "Extensions",
                            fmt::format("Directory where {} installed .rh3 provider plugins and extension "
                                        "modules are stored and executed.",
                                        packages),
                            folders.plugins_dir, false, false}));
  report.push_back(measure({"downloads", "Offline Downloads & Video Storage", "Storage",
                            "Primary location for saved offline movies, TV series episodes, and anime video files.",
                            folders.download_dir, true, false}));
  report.push_back(measure({"app_data", "Application Data & Database", "Database",
                            fmt::format("SQLite database (reelharbour.db: {}) containing watch history, "
                                        "bookmarks, plugin cache, and settings.",
                                        format_bytes(database_bytes)),
                            folders.data_dir, false, false}));
  report.push_back(measure({"engine", "Extension Engine & JVM Runtime", "Runtime",
                            "Contains the headless .rh3 bytecode runner (engine.jar), bundled JRE, and Android "
                            "emulation stubs.",
                            folders.engine_dir, false, false}));
  report.push_back(measure({"cache", "Streaming Cache & Buffers", "Cache",
                            "Temporary HLS stream segments, downloaded subtitle caches, and video proxy buffers.",
                            folders.data_dir / "cache", false, true}));
  report.push_back(measure({"mpv", "Player Config & Shaders", "Player",
                            "Native MPV player configurations, custom video shaders, input scripts, and playback "
                            "session logs.",
                            folders.data_dir / "mpv", false, false}));
  return report;
}

fs::path engine_folder() {
  const auto roots = extensions::EngineSearchRoots::standard(platform::Environment::process());
  if (auto jar = extensions::find_engine_jar(roots)) return jar->parent_path();
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  // When the working folder cannot be read, the empty path comes back, and measure then reports
  // the engine entry as not existing.
  return ec ? fs::path() : cwd;
}

}  // namespace rh::storage
