// get_downloads' view of one row: sizes measured on disk, derived totals and percentages, live
// figures of a running download.

#include <gtest/gtest.h>

#include <fstream>

#include "downloads/download_listing.hpp"
#include "downloads/download_paths.hpp"
#include "support/shell_child_process.hpp"

namespace rh::downloads {
namespace {

// Builds a stored row and real files at one path so that describe_download can be checked against
// what is on disk.
class Listing : public ::testing::Test {
 protected:
  // Only the status, total and stored count vary between cases; every other field is fixed, and
  // file_path always names final_path, whose partial path is where the partial file is written.
  storage::DownloadRecord row(const std::string& status, std::uint64_t total, std::uint64_t downloaded) const {
    storage::DownloadRecord r;
    r.id = "tt01_s0_e_0";
    r.parent_id = "tt01";
    r.url = "http://h/v.mp4";
    r.source_api = "S";
    r.media_title = "Film";
    r.tv_type = "Movie";
    r.file_path = final_path.string();
    r.status = status;
    r.total_bytes = total;
    r.downloaded_bytes = downloaded;
    r.created_at = 1700000000000;
    return r;
  }
  // The ofstream truncates, so a case's file holds exactly `bytes` bytes whatever an earlier case
  // left there.
  void write(const std::filesystem::path& p, std::size_t bytes) const {
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
  }

  rh::test::TempDir dir;
  std::filesystem::path final_path = std::filesystem::path(dir.path()) / "Film.mp4";
};

TEST_F(Listing, SizesComeFromTheFilesOnDisk) {
  struct Case {
    const char* what;
    std::string status;
    std::uint64_t total, stored;
    std::optional<std::size_t> final_file, partial_file;
    std::uint64_t downloaded, listed_total;
    double pct;
  };
  // A worked row: "paused with a partial file" has a 10 MiB total and a 2 MiB partial file, so 2
  // of 10 MiB gives 20%. A zero total is listed as the downloaded count, giving 100%. A final file
  // counts only when completed: paused with 999 bytes there lists the stored 10 of 1000, which is
  // 1%.
  const std::vector<Case> cases = {
      {"unknown total, partial file", "downloading", 0, 0, {}, 5000, 5000, 5000, 100.0},
      {"nothing anywhere", "pending", 0, 0, {}, {}, 0, 0, 0.0},
      {"stored count only", "failed", 0, 700, {}, {}, 700, 700, 100.0},
      {"paused with a partial file", "paused", 10 << 20, 0, {}, 2 << 20, 2 << 20, 10 << 20, 20.0},
      {"partial beyond the total", "downloading", 1000, 0, {}, 1500, 1500, 1000, 100.0},
      {"completed, final file", "completed", 0, 10, 4096, 100, 4096, 4096, 100.0},
      {"completed, files gone", "completed", 900, 900, {}, {}, 900, 900, 100.0},
      {"final file of an unfinished one", "paused", 1000, 10, 999, {}, 10, 1000, 1.0},
  };
  for (const auto& c : cases) {
    // Both files are cleared before each case so none sees another's files; remove on a missing
    // path just returns false.
    std::filesystem::remove(final_path);
    std::filesystem::remove(partial_path(final_path));
    if (c.final_file) write(final_path, *c.final_file);
    if (c.partial_file) write(partial_path(final_path), *c.partial_file);
    // Without live stats the speed, its text and the ETA stay at zero or empty, which the last
    // three checks require.
    const DownloadInfo info = describe_download(row(c.status, c.total, c.stored), std::nullopt);
    EXPECT_EQ(info.downloaded_bytes, c.downloaded) << c.what;
    EXPECT_EQ(info.total_bytes, c.listed_total) << c.what;
    EXPECT_DOUBLE_EQ(info.progress_pct, c.pct) << c.what;
    EXPECT_EQ(info.speed_bytes_per_sec, 0u) << c.what;
    EXPECT_EQ(info.formatted_speed, "") << c.what;
    EXPECT_EQ(info.eta_seconds, 0u) << c.what;
  }
}

TEST_F(Listing, RecordShapeAndLiveFigures) {
  write(partial_path(final_path), 5000);
  // With a zero total and a 5000-byte partial file, both sizes read 5000/1024 ≈ 4.9 KB. The live
  // 1536 B/s is 1536/1024 = 1.5 KB/s, and the ETA of 42 is passed through unchanged.
  const DownloadInfo info = describe_download(row("downloading", 0, 0), LiveStats{1536, 42});
  EXPECT_EQ(info.formatted_total, "4.9 KB");
  EXPECT_EQ(info.formatted_downloaded, "4.9 KB");
  EXPECT_EQ(info.formatted_speed, "1.5 KB/s");
  EXPECT_EQ(info.eta_seconds, 42u);
  const json::Value v = json::to_value(info);
  std::vector<std::string> keys;
  // The keys are collected in iteration order, so the comparison checks their order as well as
  // their names.
  for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "parent_id", "url", "source_api", "media_title", "episode_title",
                                            "season_num", "episode_num", "tv_type", "poster_url", "file_path",
                                            "total_bytes", "downloaded_bytes", "formatted_total",
                                            "formatted_downloaded", "status", "error_message", "speed_bytes_per_sec",
                                            "formatted_speed", "eta_seconds", "progress_pct", "created_at",
                                            "completed_at"}));
  EXPECT_TRUE(v["episode_title"].is_null());
  EXPECT_TRUE(v["completed_at"].is_null());
  // It must be a float even when the value is whole.
  EXPECT_TRUE(v["progress_pct"].is_number_float());
}

}  // namespace
}  // namespace rh::downloads
