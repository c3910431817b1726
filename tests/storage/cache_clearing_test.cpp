// Emptying the cache folder: what goes, what stays, and that nothing outside it is touched.

#include "storage/cache_clearing.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "storage_fixture.hpp"
#include "unprivileged.hpp"

namespace rh::storage::test {
namespace {

namespace fs = std::filesystem;

// data/cache is only a path here; each test creates what it needs. clear_cache_folder takes the
// data folder, while clear_dir_contents takes the folder to empty and returns ClearedFiles as
// {bytes, files}.
class CacheClearing : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path data = dir.path() / "data";
  fs::path cache = data / "cache";
};

TEST_F(CacheClearing, RemovesFilesAndEmptiedFoldersButKeepsTheCacheFolder) {
  write_file(cache / "a.ts", 100);
  write_file(cache / "b.ts", 300);
  write_file(cache / "sub/c.vtt", 50);
  fs::create_directories(cache / "empty/nested");
  // 100 + 300 + 50 = 450 bytes from three files; the empty nested folders are removed without
  // being counted, and the cache folder itself stays.
  const CacheClearResult result = clear_cache_folder(data);
  EXPECT_EQ(result.deleted_count, 3u);
  EXPECT_EQ(result.freed_bytes, 450u);
  EXPECT_EQ(result.formatted_freed, "450 B");
  EXPECT_EQ(result.message, "Cleared 3 temporary files, freeing 450 B.");
  EXPECT_TRUE(fs::is_directory(cache));
  EXPECT_TRUE(fs::is_empty(cache));
  EXPECT_EQ(json::to_string(result),
            R"({"freed_bytes":450,"formatted_freed":"450 B","deleted_count":3,"message":"Cleared 3 temporary files, freeing 450 B."})");
}

TEST_F(CacheClearing, MissingCacheFolderClearsNothing) {
  // The data folder was never created, so nothing is found and every count is zero.
  const CacheClearResult result = clear_cache_folder(data);
  EXPECT_EQ(result.deleted_count, 0u);
  EXPECT_EQ(result.freed_bytes, 0u);
  EXPECT_EQ(result.message, "Cleared 0 temporary files, freeing 0 B.");
  write_file(cache, 10);  // a file where the folder should be: not a folder, left alone
  EXPECT_EQ(clear_dir_contents(cache), (ClearedFiles{0, 0}));
  EXPECT_TRUE(fs::exists(cache));
}

TEST_F(CacheClearing, NeverFollowsALinkOutOfTheCacheFolder) {
  const fs::path outside = dir.path() / "precious";
  write_file(outside / "keep.mkv", 700);
  write_file(outside / "inner/keep.srt", 70);
  write_file(cache / "seg.ts", 5);
  fs::create_directory_symlink(outside, cache / "folder_link");
  fs::create_symlink(outside / "keep.mkv", cache / "file_link");
  fs::create_directories(cache / "sub");
  fs::create_directory_symlink(outside / "inner", cache / "sub/inner_link");

  // Only seg.ts is deleted (5 bytes, one file): links are neither followed nor removed, and sub
  // stays because it still holds a link.
  EXPECT_EQ(clear_dir_contents(cache), (ClearedFiles{5, 1}));
  EXPECT_TRUE(fs::exists(outside / "keep.mkv"));
  EXPECT_TRUE(fs::exists(outside / "inner/keep.srt"));
  // The links are left alone, and so is the folder that still holds one.
  EXPECT_TRUE(fs::is_symlink(cache / "folder_link"));
  EXPECT_TRUE(fs::is_symlink(cache / "file_link"));
  EXPECT_TRUE(fs::is_symlink(cache / "sub/inner_link"));

  // A cache folder that is itself a link to somewhere else is not emptied either.
  fs::remove_all(cache);
  // The cache path now points outside, and clearing through it must delete nothing.
  fs::create_directory_symlink(outside, cache);
  EXPECT_EQ(clear_cache_folder(data).deleted_count, 0u);
  EXPECT_TRUE(fs::exists(outside / "keep.mkv"));
}

TEST_F(CacheClearing, FilesThatCannotBeDeletedStayUncountedWithTheirFolder) {
  // Other users may pass through the temporary folder but not write in it.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  write_file(cache / "a.ts", 100);
  write_file(cache / "locked/b.ts", 300);  // its folder belongs to someone else
  write_file(cache / "sub/c.ts", 50);
  ASSERT_EQ(::mkfifo((cache / "pipe").c_str(), 0644), 0);  // neither file nor folder: left alone
  // The cache folder itself (the empty name) and these entries are handed to the job user; locked
  // is not, and it is made read-only, so the unprivileged run cannot delete b.ts inside it.
  for (const char* mine : {"", "a.ts", "sub", "sub/c.ts", "pipe"}) give_to_job_user(cache / mine);
  fs::permissions(cache / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

  auto cleared = as_unprivileged([&] { return clear_dir_contents(cache); });
  // Write permission is restored before any assertion can return early, so the temporary folder
  // can still be removed afterwards.
  fs::permissions(cache / "locked", fs::perms::owner_all);
  ASSERT_TRUE(cleared.has_value());
  // a.ts and sub/c.ts go, 100 + 50 = 150 bytes in two files; sub is then empty and removed, while
  // locked still holds b.ts and stays.
  EXPECT_EQ(*cleared, (ClearedFiles{150, 2}));
  EXPECT_TRUE(fs::exists(cache / "locked/b.ts"));
  EXPECT_TRUE(fs::exists(cache / "pipe"));
  EXPECT_FALSE(fs::exists(cache / "sub"));
  EXPECT_FALSE(fs::exists(cache / "a.ts"));
}

}  // namespace
}  // namespace rh::storage::test
