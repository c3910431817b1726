// The six-entry storage report on a fixture tree: packages, a database file, links, empty
// folders and entries the process cannot read.

#include "storage/storage_report.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "storage_fixture.hpp"
#include "unprivileged.hpp"

namespace rh::storage::test {
namespace {

namespace fs = std::filesystem;

// folders() names four folders below a fresh temporary directory without creating any; the report
// derives its cache and mpv entries from the data folder.
class StorageReport : public ::testing::Test {
 protected:
  StorageFolders folders() const {
    return {dir.path() / "plugins", dir.path() / "Downloads/Reelharbour", dir.path() / "data", dir.path() / "engine"};
  }

  TempDir dir;
};

// With nothing on disk every entry is missing, with 0 files and "0 B". Only downloads (index 1)
// can be browsed, only cache (index 4) can be cleared, and every entry can be opened.
TEST_F(StorageReport, FreshInstallationListsSixEntriesInOrder) {
  const auto report = storage_directories(folders());
  ASSERT_EQ(report.size(), 6u);
  const char* ids[] = {"extensions", "downloads", "app_data", "engine", "cache", "mpv"};
  const char* names[] = {"Extensions & Plugins Location", "Offline Downloads & Video Storage",
                         "Application Data & Database",   "Extension Engine & JVM Runtime",
                         "Streaming Cache & Buffers",     "Player Config & Shaders"};
  const char* categories[] = {"Extensions", "Storage", "Database", "Runtime", "Cache", "Player"};
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(report[i].id, ids[i]);
    EXPECT_EQ(report[i].name, names[i]);
    EXPECT_EQ(report[i].category, categories[i]);
    EXPECT_FALSE(report[i].exists);
    EXPECT_EQ(report[i].file_count, 0u);
    EXPECT_EQ(report[i].formatted_size, "0 B");
    EXPECT_EQ(report[i].can_browse, i == 1);
    EXPECT_EQ(report[i].can_clear, i == 4);
    EXPECT_TRUE(report[i].can_open);
  }
  // The package count and the database size are written into the descriptions, here as 0 and "0
  // B".
  EXPECT_EQ(report[0].description,
            "Directory where 0 installed .rh3 provider plugins and extension modules are stored and executed.");
  EXPECT_EQ(report[2].description,
            "SQLite database (reelharbour.db: 0 B) containing watch history, bookmarks, plugin cache, and settings.");
  EXPECT_EQ(report[4].path, (dir.path() / "data/cache").string());
  EXPECT_EQ(report[5].path, (dir.path() / "data/mpv").string());
  EXPECT_FALSE(fs::exists(dir.path() / "data"));  // nothing is created

  const auto json = json::to_value(report[0]);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  // Not alphabetical, so this pins the order in which to_value writes the fields.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "category", "description", "path", "exists", "file_count",
                                            "total_bytes", "formatted_size", "can_browse", "can_clear", "can_open"}));
}

// Files whose extension is .rh3, in any case, count as packages: one, two and UPPER make 3, while
// other.jar, the hidden .rh3 and the folder folder.rh3 do not.
TEST_F(StorageReport, CountsPackagesTheDatabaseAndEveryFileBelow) {
  const auto f = folders();
  write_file(f.plugins_dir / "one.rh3", 10);
  write_file(f.plugins_dir / "two.rh3", 10);
  write_file(f.plugins_dir / "UPPER.RH3", 10);
  write_file(f.plugins_dir / "other.jar", 10);
  write_file(f.plugins_dir / ".rh3", 10);  // a hidden file without an extension
  write_file(f.plugins_dir / "folder.rh3/inside.bin", 10);
  write_file(f.data_dir / kDatabaseFileName, 1536);
  write_file(f.data_dir / "cache/seg.ts", 100);
  fs::create_directories(f.data_dir / "mpv/shaders");  // empty folders count nothing
  // A link out of the cache folder adds nothing.
  write_file(dir.path() / "elsewhere/huge.bin", 100000);
  fs::create_directory_symlink(dir.path() / "elsewhere", f.data_dir / "cache/link");

  const auto report = storage_directories(f);
  EXPECT_EQ(report[0].description,
            "Directory where 3 installed .rh3 provider plugins and extension modules are stored and executed.");
  // The file count still takes all six files below plugins, folder.rh3/inside.bin included: 6 × 10
  // = 60 bytes.
  EXPECT_EQ(report[0].file_count, 6u);
  EXPECT_EQ(report[0].total_bytes, 60u);
  EXPECT_EQ(report[2].description,
            "SQLite database (reelharbour.db: 1.5 KB) containing watch history, bookmarks, plugin cache, and settings.");
  EXPECT_EQ(report[2].file_count, 2u);
  // The data entry counts everything below data, cache included: 1536 + 100 = 1636 bytes in 2
  // files.
  EXPECT_EQ(report[2].total_bytes, 1636u);
  EXPECT_TRUE(report[4].exists);
  // The directory link to the 100000-byte file adds nothing, which leaves seg.ts alone.
  EXPECT_EQ(report[4].file_count, 1u);
  EXPECT_EQ(report[4].formatted_size, "100 B");
  EXPECT_TRUE(report[5].exists);
  EXPECT_EQ(report[5].file_count, 0u);
  EXPECT_FALSE(report[1].exists);
}

// Runs unprivileged so the denials are real. An unlistable folder still exists but counts nothing,
// while an unreadable file in a listable folder counts by its listed size.
TEST_F(StorageReport, AnUnreadableFolderExistsWithNothingCounted) {
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const auto f = folders();
  write_file(f.plugins_dir / "a.rh3", 10);
  write_file(f.data_dir / "mpv/closed.conf", 10);
  write_file(f.data_dir / "cache/readable.bin", 5);
  write_file(f.data_dir / "cache/secret.bin", 40);
  fs::permissions(f.data_dir / "cache/secret.bin", fs::perms::none);
  fs::permissions(f.plugins_dir, fs::perms::owner_write | fs::perms::owner_exec);  // not listable
  fs::permissions(f.data_dir / "mpv", fs::perms::none);

  // as_unprivileged carries the result through a pipe byte by byte and needs a trivially copyable
  // type, so only the description's count character crosses, not the string.
  struct Seen {
    bool plugins_exist, mpv_exists;
    std::uint64_t plugins_files, mpv_files, cache_bytes, cache_files;
    char described_count;
  };
  // "Directory where " is 16 characters long, so index 16 is the first digit of the package count.
  auto seen = as_unprivileged([&] {
    const auto report = storage_directories(f);
    return Seen{report[0].exists,     report[5].exists,      report[0].file_count,
                report[5].file_count, report[4].total_bytes, report[4].file_count,
                report[0].description.at(16)};
  });
  // Rights are restored before any ASSERT can return early, so the tree is never left locked.
  fs::permissions(f.plugins_dir, fs::perms::owner_all);
  fs::permissions(f.data_dir / "mpv", fs::perms::owner_all);
  ASSERT_TRUE(seen.has_value());
  EXPECT_TRUE(seen->plugins_exist);
  EXPECT_TRUE(seen->mpv_exists);
  EXPECT_EQ(seen->plugins_files, 0u);
  EXPECT_EQ(seen->mpv_files, 0u);
  EXPECT_EQ(seen->described_count, '0');
  EXPECT_EQ(seen->cache_bytes, 45u);  // the unreadable file still counts by its listed size
  EXPECT_EQ(seen->cache_files, 2u);
}

TEST(EngineFolder, IsAFolderThatExists) {
  // This build's tree or the working folder: either way a folder the report can measure.
  const fs::path folder = engine_folder();
  EXPECT_TRUE(fs::is_directory(folder)) << folder;
}

}  // namespace
}  // namespace rh::storage::test
