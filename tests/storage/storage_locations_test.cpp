// The download folder rules, folder sizes, byte formatting and the disk report of the download
// folder, on real folders in a temporary directory.

#include "storage/storage_locations.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fstream>

#include "storage_fixture.hpp"
#include "unprivileged.hpp"

namespace rh::storage::test {
namespace {

namespace fs = std::filesystem;
using Vars = std::map<std::string, std::string, std::less<>>;

// resolve_download_dir trims ASCII and Unicode blanks from the custom text. It keeps an absolute
// result and joins a relative one below USERPROFILE, or below HOME when USERPROFILE is unset or
// not UTF-8. Blank or absent text gives Downloads/Reelharbour below that home, and with neither
// variable the base is ".". An empty USERPROFILE still counts as set, which leaves the bare
// relative "Downloads/Reelharbour".
TEST(DownloadFolder, FollowsTheCustomTextThenTheHomeFolder) {
  struct Case {
    const char* what;
    std::optional<std::string> custom;
    Vars env;
    fs::path expected;
  };
  const Vars profile{{"USERPROFILE", "/users/a"}, {"HOME", "/home/h"}};
  const Vars home_only{{"HOME", "/home/h"}};
  const Case cases[] = {
      {"absolute, blanks trimmed", "  /media/films \t", profile, "/media/films"},
      {"Unicode blanks trimmed", "\u00A0/media/films\u2003", profile, "/media/films"},
      {"relative below USERPROFILE", "Media", profile, "/users/a/Media"},
      {"relative below HOME", "Media/Films", home_only, "/home/h/Media/Films"},
      {"blanks only", "   ", profile, "/users/a/Downloads/Reelharbour"},
      {"absent", std::nullopt, profile, "/users/a/Downloads/Reelharbour"},
      {"HOME when USERPROFILE is unset", std::nullopt, home_only, "/home/h/Downloads/Reelharbour"},
      {"neither set", std::nullopt, {}, "./Downloads/Reelharbour"},
      {"empty USERPROFILE counts as set", std::nullopt, {{"USERPROFILE", ""}, {"HOME", "/home/h"}},
       "Downloads/Reelharbour"},
      {"USERPROFILE not UTF-8", std::nullopt, {{"USERPROFILE", "/u\xFF"}, {"HOME", "/home/h"}},
       "/home/h/Downloads/Reelharbour"},
  };
  for (const auto& c : cases) {
    const auto env = platform::Environment::from_map(c.env);
    // The view points into the case's own string, which outlives the call.
    std::optional<std::string_view> custom;
    if (c.custom) custom = *c.custom;
    EXPECT_EQ(resolve_download_dir(custom, env), c.expected) << c.what;
  }
}

// Values below 1024 print as whole bytes, KB and MB get one decimal and GB two, and no unit lies
// above GB. The unit is picked from the raw count before rounding, so 1048575 / 1024 = 1023.999…
// shows as "1024.0 KB", not "1.0 MB".
TEST(FormatBytes, UsesTheNextUnitAtEachPowerOf1024) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},
      {512, "512 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1048575, "1024.0 KB"},
      {1048576, "1.0 MB"},
      {1073741823, "1024.0 MB"},
      {1073741824, "1.00 GB"},
      {2199023255552, "2048.00 GB"},
      {UINT64_MAX, "17179869184.00 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_bytes(bytes), text) << bytes;
}

// dir is declared before root, so root's initializer can already use dir.path(); root itself is
// not created here.
class DirStatsTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path root = dir.path() / "root";
};

TEST_F(DirStatsTest, CountsFilesBelowWithoutFollowingLinks) {
  // A missing path counts as empty rather than failing, and a plain file counts as itself.
  EXPECT_EQ(dir_stats(dir.path() / "missing"), (DirStats{0, 0}));
  write_file(dir.path() / "ten.bin", 10);
  EXPECT_EQ(dir_stats(dir.path() / "ten.bin"), (DirStats{10, 1}));

  write_file(root / "a.bin", 100);
  write_file(root / "deep/er/b.bin", 20);
  fs::create_directories(root / "empty/also_empty");
  write_file(dir.path() / "large/big.bin", 5000);
  // Links met during the walk are not followed, so the 5000-byte file reached through both links,
  // and the dangling link, add nothing.
  fs::create_directory_symlink(dir.path() / "large", root / "link_to_large");
  fs::create_symlink(dir.path() / "large/big.bin", root / "link_to_big.bin");
  fs::create_symlink(dir.path() / "nowhere", root / "dangling");
  // Opening a FIFO for reading with no writer would block, so the walk must take its size from the
  // listing.
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0644), 0);  // counted from its listing, never opened
  // 120 = a.bin's 100 + b.bin's 20; the 3 files are a.bin, b.bin and the zero-size pipe, and empty
  // folders add nothing.
  EXPECT_EQ(dir_stats(root), (DirStats{120, 3}));

  // A link given as the path itself is followed.
  fs::create_directory_symlink(root, dir.path() / "root_link");
  EXPECT_EQ(dir_stats(dir.path() / "root_link"), (DirStats{120, 3}));
  fs::create_symlink(dir.path() / "ten.bin", dir.path() / "ten_link");
  EXPECT_EQ(dir_stats(dir.path() / "ten_link"), (DirStats{10, 1}));
}

// Root reads anything, so dir_stats runs under as_unprivileged to meet real permission denials.
TEST_F(DirStatsTest, UnreadableEntriesAreSkippedOrCountedFromTheListing) {
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  write_file(root / "open.bin", 7);
  write_file(root / "secret.bin", 30);                // its size comes from the listing
  write_file(root / "closed/hidden.bin", 1000);       // a folder that cannot be listed
  // A file's size needs only search rights on its folder, so secret.bin's 30 bytes still count.
  fs::permissions(root / "secret.bin", fs::perms::none);
  fs::permissions(root / "closed", fs::perms::none);
  auto stats = as_unprivileged([&] { return dir_stats(root); });
  ASSERT_TRUE(stats.has_value());
  // 37 = open.bin's 7 + secret.bin's 30 over 2 files; the 1000-byte file inside closed is never
  // reached.
  EXPECT_EQ(*stats, (DirStats{37, 2}));
  // Gives closed its rights back so the temporary tree can be walked and removed afterwards.
  fs::permissions(root / "closed", fs::perms::owner_all);
}

TEST(StorageDiskInfo, MeasuresTheFolderAndItsDisk) {
  TempDir dir;
  const fs::path folder = dir.path() / "new/downloads";
  write_file(folder / "film.mkv", 2048);  // creates the folder too
  const auto info = storage_disk_info(folder.string());
  struct statvfs vfs {};
  ASSERT_EQ(::statvfs(folder.c_str(), &vfs), 0);
  // The cast comes before the multiply so the product is taken in 64 bits; the total must equal
  // statvfs's own figure.
  EXPECT_EQ(info.total_space_bytes, static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize);
  // Free space may change between the two statvfs calls, so available is only bounded and used is
  // checked as the difference.
  EXPECT_LE(info.available_space_bytes, info.total_space_bytes);
  EXPECT_EQ(info.used_space_bytes, info.total_space_bytes - info.available_space_bytes);
  EXPECT_EQ(info.reelharbour_download_bytes, 2048u);
  EXPECT_EQ(info.formatted_reelharbour, "2.0 KB");
  EXPECT_EQ(info.formatted_total, format_bytes(info.total_space_bytes));
  EXPECT_EQ(info.download_path, folder.string());

  const auto json = json::to_value(info);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  // The expected keys are not alphabetical, so this pins the order in which to_value writes the
  // fields.
  EXPECT_EQ(keys, (std::vector<std::string>{"total_space_bytes", "available_space_bytes", "used_space_bytes",
                                            "reelharbour_download_bytes", "formatted_total", "formatted_available",
                                            "formatted_used", "formatted_reelharbour", "download_path"}));
}

TEST(StorageDiskInfo, CreatesAMissingFolderAndFallsBackWhenTheDiskCannotBeAsked) {
  TempDir dir;
  const fs::path fresh = dir.path() / "a/b/c";
  const auto env = platform::Environment::from_map({{"HOME", dir.path().string()}});
  // The relative text is joined below HOME, and the missing folders a/b/c are created.
  EXPECT_EQ(storage_disk_info("a/b/c", env).download_path, fresh.string());
  EXPECT_TRUE(fs::is_directory(fresh));

  // /proc takes no new folders, so the folder stays missing and statvfs has nothing to ask.
  const auto info = storage_disk_info("/proc/no-such-entry/Reelharbour", env);
  EXPECT_EQ(info.reelharbour_download_bytes, 0u);
  EXPECT_EQ(info.total_space_bytes, 536870912000u);
  EXPECT_EQ(info.available_space_bytes, 107374182400u);
  // used = 536870912000 − 107374182400 = 429496729600, and 429496729600 / 1073741824 = 400, hence
  // "400.00 GB".
  EXPECT_EQ(info.used_space_bytes, 429496729600u);
  EXPECT_EQ(info.formatted_used, "400.00 GB");
}

}  // namespace
}  // namespace rh::storage::test
