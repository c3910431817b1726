// HLS downloads of an ffmpeg-made stream from a loopback origin: complete files equal to the
// segments in order, variant choice, failing segments cut back and retried, side files, pause and
// removal, and streams that cannot be saved playable.

#include <fstream>
#include <sstream>

#include "download_fixture.hpp"
#include "downloads/hls_download.hpp"

namespace rh::downloads::test {
namespace {

// One stream per test program, made on first use.
const HlsStream& stream() {
  static rh::test::TempDir folder;
  static const HlsStream made = make_hls_stream(std::filesystem::path(folder.path()) / "hls", 20);
  return made;
}

std::string segment_bytes(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    std::ifstream in(stream().folder / stream().segment_names[i], std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    out += s.str();
  }
  return out;
}

std::size_t segment_requests(const rh::test::HttpTestServer& server) {
  std::size_t n = 0;
  for (const auto& r : server.requests()) n += r.path.ends_with(".ts") ? 1 : 0;
  return n;
}

class Hls : public DownloadTest {
 protected:
  std::filesystem::path file() const { return folder() / "Movies" / "Show" / "Show.mp4"; }
  std::string start_show(const std::string& path) { return start(request(origin.url(path), "Show")); }
};

TEST_F(Hls, CompletesWithTheSegmentsInOrder) {
  const HlsStream& s = stream();
  ASSERT_GE(s.segment_names.size(), 10u);
  serve_hls(origin, s, "v");
  const std::string id = start_show("/v/index.m3u8");
  ASSERT_TRUE(wait_status(id, "completed"));
  EXPECT_EQ(sha256_of_file(file()), s.sha256);
  EXPECT_FALSE(std::filesystem::exists(side_file_path(file())));
  EXPECT_FALSE(std::filesystem::exists(partial_path(file())));

  // One progress event per segment, with the segment share as the percentage.
  std::vector<double> pcts;
  for (const auto& e : events_of(id)) {
    if (e.name == "download-progress") pcts.push_back(e.payload["progress_pct"]);
  }
  const double n = static_cast<double>(s.segment_names.size());
  ASSERT_EQ(pcts.size(), s.segment_names.size());
  EXPECT_DOUBLE_EQ(pcts.front(), 1 / n * 100);
  EXPECT_DOUBLE_EQ(pcts.back(), 100.0);
  EXPECT_EQ(statuses_of(id), (std::vector<std::string>{"downloading", "completed"}));
  const auto r = row(id);
  EXPECT_EQ(r.status, "completed");
  EXPECT_EQ(r.downloaded_bytes, s.total_bytes);
  EXPECT_EQ(r.total_bytes, s.total_bytes);
}

TEST_F(Hls, MasterPlaylistTakesTheHighestBandwidthOnTheSameServer) {
  serve_hls(origin, stream(), "hi");
  origin.route("/m/master.m3u8", rh::test::respond(200,
                                                   "#EXTM3U\n"
                                                   "#EXT-X-STREAM-INF:BANDWIDTH=100000\n../lo/index.m3u8\n"
                                                   "#EXT-X-STREAM-INF:BANDWIDTH=900000\n/hi/index.m3u8\n"
                                                   "#EXT-X-STREAM-INF:BANDWIDTH=200000\n../mid/index.m3u8\n"));
  const std::string id = start_show("/m/master.m3u8");
  ASSERT_TRUE(wait_status(id, "completed")) << testing::PrintToString(statuses_of(id));
  EXPECT_EQ(sha256_of_file(file()), stream().sha256);
  for (const auto& r : origin.requests()) EXPECT_FALSE(r.path.starts_with("/lo/") || r.path.starts_with("/mid/")) << r.path;
}

// A segment whose body breaks off is cut back off the partial file before it is fetched again.
TEST_F(Hls, AFailedSegmentIsCutBackBeforeItsRetry) {
  const HlsStream& s = stream();
  serve_hls(origin, s, "v");
  auto counter = std::make_shared<std::atomic<int>>(0);
  const std::string third = "/v/" + s.segment_names[2];
  origin.route(third, first_requests(counter, 2, drop_after(700, 5000), disk_file(s.folder / s.segment_names[2])));
  const std::string id = start_show("/v/index.m3u8");
  ASSERT_TRUE(wait_status(id, "completed"));
  EXPECT_EQ(counter->load(), 3);
  EXPECT_EQ(sha256_of_file(file()), s.sha256);
}

TEST_F(Hls, ASegmentFailingSixTimesFailsTheDownload) {
  const HlsStream& s = stream();
  serve_hls(origin, s, "v");
  origin.route("/v/" + s.segment_names[2], rh::test::respond(404, "none"));
  const std::string id = start_show("/v/index.m3u8");
  auto failed = wait_status(id, "failed");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->payload["error"],
            "Failed to download segment 3 after 5 retries: Server returned error status: 404 Not Found");
  ASSERT_TRUE(wait_idle(id));
  std::size_t tries = 0;
  for (const auto& r : origin.requests()) tries += r.path == "/v/" + s.segment_names[2] ? 1 : 0;
  EXPECT_EQ(tries, 6u);
  // The two good segments stay for a later retry, and the side file points after them.
  EXPECT_EQ(std::filesystem::file_size(partial_path(file())), segment_bytes(2).size());
  EXPECT_EQ(read_side_file(side_file_path(file()))->next_index, 2u);
}

// A side file without its partial file (or with an empty one) is stale: the download starts
// from the first segment.
TEST_F(Hls, AStaleSideFileIsIgnored) {
  const HlsStream& s = stream();
  serve_hls(origin, s, "v");
  std::filesystem::create_directories(file().parent_path());
  int round = 0;
  for (const std::string content : {"5", "5 1000"}) {
    std::ofstream(side_file_path(file())) << content;
    std::filesystem::remove(partial_path(file()));
    if (content == "5") std::ofstream(partial_path(file())).flush();  // empty
    const std::size_t before = segment_requests(origin);
    const std::string id = start(request(origin.url("/v/index.m3u8"), "Show", "stale" + std::to_string(++round)));
    ASSERT_TRUE(wait_status(id, "completed"));
    EXPECT_EQ(sha256_of_file(file()), s.sha256) << content;
    EXPECT_EQ(segment_requests(origin) - before, s.segment_names.size()) << content;
    ASSERT_TRUE(wait_idle(id));
    remove(id, false);
  }
}

// A partial file that holds more than its side file says (a run stopped inside a segment)
// is cut back to the recorded length; the download goes on after the recorded segments.
TEST_F(Hls, ResumesAfterTheRecordedSegmentsOnly) {
  const HlsStream& s = stream();
  serve_hls(origin, s, "v");
  std::filesystem::create_directories(file().parent_path());
  const std::string head = segment_bytes(3);
  std::ofstream(partial_path(file()), std::ios::binary) << head << std::string(100, 'j');
  std::ofstream(side_file_path(file())) << "3 " << head.size();
  const std::string id = start_show("/v/index.m3u8");
  ASSERT_TRUE(wait_status(id, "completed"));
  EXPECT_EQ(sha256_of_file(file()), s.sha256);
  EXPECT_EQ(segment_requests(origin), s.segment_names.size() - 3);
  const double n = static_cast<double>(s.segment_names.size());
  for (const auto& e : events_of(id)) {
    if (e.name != "download-progress") continue;
    EXPECT_DOUBLE_EQ(e.payload["progress_pct"].get<double>(), 4 / n * 100);  // the first one
    break;
  }
}

TEST_F(Hls, PauseKeepsWholeSegmentsAndResumeCompletes) {
  const HlsStream& s = stream();
  serve_hls(origin, s, "v", {.piece = 2048, .pause = 4ms});
  const std::string id = start_show("/v/index.m3u8");
  ASSERT_TRUE(wait_partial(file(), segment_bytes(2).size() + 1));
  pause(id);
  ASSERT_TRUE(wait_idle(id));
  EXPECT_EQ(statuses_of(id), (std::vector<std::string>{"downloading", "paused"}));
  EXPECT_EQ(events_of(id).back().status(), "paused");

  const auto point = read_side_file(side_file_path(file()));
  ASSERT_TRUE(point);
  ASSERT_TRUE(point->bytes);
  const auto partial = std::filesystem::file_size(partial_path(file()));
  EXPECT_EQ(*point->bytes, partial);
  EXPECT_EQ(partial, segment_bytes(point->next_index).size());
  const auto r = row(id);
  EXPECT_EQ(r.status, "paused");
  EXPECT_EQ(r.downloaded_bytes, partial);
  EXPECT_EQ(r.total_bytes, partial * s.segment_names.size() / std::max<std::uint64_t>(point->next_index, 1));

  restart(id);
  ASSERT_TRUE(wait_status(id, "completed"));
  EXPECT_EQ(sha256_of_file(file()), s.sha256);
}

// Removing a running download waits for its task, so no side file comes back after deletion.
TEST_F(Hls, RemovingARunningDownloadLeavesNoFiles) {
  serve_hls(origin, stream(), "v", {.piece = 2048, .pause = 4ms});
  const std::string id = start_show("/v/index.m3u8");
  ASSERT_TRUE(wait_partial(file(), 1));
  remove(id);
  // The removal returned once the task had ended: nothing can write after it.
  EXPECT_FALSE(manager->running_task(id));
  EXPECT_FALSE(std::filesystem::exists(side_file_path(file())));
  EXPECT_FALSE(std::filesystem::exists(partial_path(file())));
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(events_of(id).back().status(), "cancelled");
}

TEST_F(Hls, StreamsThatCannotBeSavedFailClearly) {
  struct Case {
    std::string playlist;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k.key\"\n#EXTINF:1,\na.ts\n",
       "Unsupported HLS stream: its segments are encrypted (METHOD=AES-128) and cannot be saved"},
      {"#EXTM3U\n#EXTINF:1,\n#EXT-X-BYTERANGE:1000@0\na.ts\n",
       "Unsupported HLS stream: its segments are byte ranges of a larger file and cannot be saved"},
      {"#EXTM3U\n#EXT-X-ENDLIST\n", "No video segments found in M3U8 stream"},
      {"", "Failed to fetch M3U8 playlist: playlist is larger than 16 MiB"},
      // Addresses past the bound are refused before any request, not retried.
      {"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n" + std::string(17'000, 'v') + ".m3u8\n",
       "Failed to fetch variant playlist: the address is longer than 16384 bytes"},
      {"#EXTM3U\n#EXTINF:1,\n" + std::string(17'000, 's') + ".ts\n",
       "Failed to download segment 1: the address is longer than 16384 bytes"},
  };
  origin.route("/a.ts", rh::test::respond(200, "segment"));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string path = "/p" + std::to_string(i) + ".m3u8";
    // The empty one stands for a playlist past the size limit.
    origin.route(path, cases[i].playlist.empty() ? origin_file(kMaxPlaylistBytes + 1)
                                                 : rh::test::respond(200, cases[i].playlist));
    const std::string id = start(request(origin.url(path), "Case " + std::to_string(i), "case" + std::to_string(i)));
    auto failed = wait_status(id, "failed");
    ASSERT_TRUE(failed) << i;
    EXPECT_EQ(failed->payload["error"], cases[i].error);
    EXPECT_FALSE(std::filesystem::exists(folder() / "Movies" / ("Case " + std::to_string(i))  / ("Case " + std::to_string(i) + ".mp4")));
  }
  for (const auto& r : origin.requests()) {
    EXPECT_NE(r.path, "/a.ts");
    EXPECT_LT(r.target.size(), 1000u);
  }
}

// Playlist and segment addresses with spaces and non-ASCII letters, as playlists and pages
// write them, reach the origin as the URL standard serialises them.
TEST_F(Hls, AddressesAsTheWebWritesThemComplete) {
  struct Case {
    std::string start;            // the address the download is given, from the origin's root
    std::string variant;          // a master playlist's variant line; empty: no master playlist
    std::string media;            // the media playlist's path as the origin sees it
    std::string segment_prefix;   // each segment line is this followed by the ffmpeg name
    std::string segment_folder;   // the segments' folder as the origin sees it
  };
  const std::vector<Case> cases = {
      {"/my show/index.m3u8", "", "/my%20show/index.m3u8", "part ", "/my%20show/part%20"},
      {"/s\xC3\xA9ries/master.m3u8", "vid\xC3\xA9o/index.m3u8", "/s%C3%A9ries/vid%C3%A9o/index.m3u8",
       "\xC3\xA9pisode ", "/s%C3%A9ries/vid%C3%A9o/%C3%A9pisode%20"},
  };
  const HlsStream& s = stream();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::string playlist;
    for (std::size_t from = 0; from < s.playlist.size();) {
      const std::size_t end = std::min(s.playlist.find('\n', from), s.playlist.size());
      const std::string line = s.playlist.substr(from, end - from);
      playlist += (line.empty() || line.starts_with('#') ? line : c.segment_prefix + line) + "\n";
      from = end + 1;
    }
    origin.route(c.media, rh::test::respond(200, playlist));
    for (const auto& name : s.segment_names) origin.route(c.segment_folder + name, disk_file(s.folder / name));
    if (!c.variant.empty()) {
      const std::string master = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n" + c.variant + "\n";
      origin.route("/s%C3%A9ries/master.m3u8", rh::test::respond(200, master));
    }
    const std::string title = "Web " + std::to_string(i);
    const std::string id = start(request(origin.url(c.start), title, "web" + std::to_string(i)));
    ASSERT_TRUE(wait_status(id, "completed")) << testing::PrintToString(statuses_of(id));
    EXPECT_EQ(sha256_of_file(folder() / "Movies" / title / (title + ".mp4")), s.sha256) << c.start;
  }
}

}  // namespace
}  // namespace rh::downloads::test
