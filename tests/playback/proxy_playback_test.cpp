// The native player (libmpv, vo=null, ao=null) through the proxy, on media that ffmpeg makes
// and a loopback origin serves: an HLS stream played from its first segment to its end, and a
// large file whose source stalls, left when the player stops.

#include <gtest/gtest.h>
#include <mpv/client.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "playback/proxy_server.hpp"
#include "playback/proxy_url.hpp"
#include "support/http_test_server.hpp"
#include "support/run_program.hpp"

namespace rh::playback {
namespace {

using rh::test::run_program;

namespace fs = std::filesystem;

struct MpvDestroyer {
  void operator()(mpv_handle* h) const { mpv_terminate_destroy(h); }
};
using MpvHandle = std::unique_ptr<mpv_handle, MpvDestroyer>;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "rh-proxy-hls-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The origin serves the stream only to requests with the source's Referer and hides each
// segment behind an image header.
TEST(ProxyPlayback, MpvPlaysAnHlsStreamThroughTheProxyToItsEnd) {
  TempDir dir;
  ASSERT_EQ(run_program({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                         "testsrc=duration=3:size=160x120:rate=10", "-f", "lavfi", "-i", "sine=duration=3",
                         "-c:v", "mpeg2video", "-c:a", "mp2", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0",
                         "-hls_segment_filename", (dir.path() / "seg%d.ts").string(),
                         (dir.path() / "index.m3u8").string()}),
            0);

  rh::test::HttpTestServer origin;
  const std::string referer = "https://site.example/watch";
  int segments = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    std::string body = read_file(entry.path());
    rh::test::ServerHeaders type;
    if (entry.path().extension() == ".ts") {
      ++segments;
      body = "\x89PNG\r\n\x1a\n" + std::string(120, '\0') + body;  // disguised as an image
      type = {{"Content-Type", "image/png"}};
    }
    origin.route("/stream/" + name, [body, type, referer](rh::test::Exchange& ex) -> boost::asio::awaitable<void> {
      if (ex.request().header("Referer") != referer) {
        co_await ex.reply(403, "");
      } else {
        co_await ex.reply(200, body, type);
      }
    });
  }
  ASSERT_EQ(segments, 3);

  Runtime rt{2};
  ::testing::internal::CaptureStdout();
  auto proxy = start_stream_proxy(rt, {.token = "play-token"});
  ::testing::internal::GetCapturedStdout();
  const std::string headers_text = headers_json_text(std::vector<std::pair<std::string, std::string>>{{"Referer", referer}});
  const std::string address = proxied_player_url(*proxy, origin.url("/stream/index.m3u8"), headers_text);

  std::setlocale(LC_NUMERIC, "C");
  MpvHandle mpv(mpv_create());
  ASSERT_TRUE(mpv);
  // Debian's libavformat refuses HLS segment URLs without a media file extension unless told
  // otherwise, and every proxy URL ends in its query; the player needs the same option.
  for (auto [name, value] : {std::pair{"vo", "null"}, {"ao", "null"}, {"ytdl", "no"}, {"config", "no"},
                             {"terminal", "no"}, {"demuxer-lavf-o", "extension_picky=0"}}) {
    ASSERT_GE(mpv_set_option_string(mpv.get(), name, value), 0) << name;
  }
  ASSERT_GE(mpv_initialize(mpv.get()), 0);
  ASSERT_GE(mpv_request_log_messages(mpv.get(), "error"), 0);
  const char* load[] = {"loadfile", address.c_str(), "replace", nullptr};
  ASSERT_GE(mpv_command(mpv.get(), load), 0);

  std::vector<std::string> errors;
  bool ended = false;
  int reason = -1;
  int error = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    mpv_event* event = mpv_wait_event(mpv.get(), 1.0);
    if (event->event_id == MPV_EVENT_LOG_MESSAGE) {
      auto* msg = static_cast<mpv_event_log_message*>(event->data);
      errors.push_back(std::string(msg->prefix) + ": " + msg->text);
    } else if (event->event_id == MPV_EVENT_END_FILE) {
      auto* end = static_cast<mpv_event_end_file*>(event->data);
      reason = end->reason;
      error = end->error;
      ended = true;
    }
  }
  ASSERT_TRUE(ended) << "playback did not end within the deadline";
  EXPECT_EQ(reason, MPV_END_FILE_REASON_EOF) << mpv_error_string(error);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());

  int segment_requests = 0;
  for (const auto& r : origin.requests()) {
    EXPECT_EQ(r.header("Referer"), referer) << r.target;
    segment_requests += r.path.ends_with(".ts");
  }
  EXPECT_EQ(segment_requests, 3);
  mpv.reset();  // before the proxy's runtime goes
}

// A large file played through the proxy (streamed, not held) whose source falls silent after
// its first 256 KiB: the player plays what came, runs dry and waits. The user stops it; the
// player closes its connection in order, having read all there was, and the proxy leaves the
// source soon after (not once the player's system has dropped the closed connection, about a
// minute later).
TEST(ProxyPlayback, StoppingAPlayerOnAStalledLargeFileLeavesTheSource) {
  TempDir dir;
  const fs::path film = dir.path() / "film.mp4";
  ASSERT_EQ(run_program({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                         "testsrc=duration=20:size=320x240:rate=25", "-c:v", "mpeg4", "-q:v", "2", "-movflags",
                         "+faststart", film.string()}),
            0);
  const std::string bytes = read_file(film);
  constexpr std::size_t kSent = 256 * 1024;
  ASSERT_GT(bytes.size(), 2 * kSent);

  Runtime rt{2};  // outlives the origin, as in the relay's tests
  rh::test::HttpTestServer origin;
  origin.route("/film.mp4", [&bytes](rh::test::Exchange& ex) -> boost::asio::awaitable<void> {
    // Declared past the streaming threshold, so that the proxy passes it on as it comes.
    rh::test::ServerHeaders type{{"Content-Type", "video/mp4"}};
    co_await ex.start(200, std::move(type), 40'000'000);
    co_await ex.write(std::string_view(bytes).substr(0, kSent));
    co_await ex.until_peer_closes();
  });

  ::testing::internal::CaptureStdout();
  auto proxy = start_stream_proxy(rt, {.token = "play-token"});
  ::testing::internal::GetCapturedStdout();
  const std::string address = proxied_player_url(*proxy, origin.url("/film.mp4"), "{}");

  std::setlocale(LC_NUMERIC, "C");
  MpvHandle mpv(mpv_create());
  ASSERT_TRUE(mpv);
  // The player reads the file from its start only: the source has nothing past what it sent, so
  // a seek for another part (the demuxer looks past the media data) would stall as well.
  for (auto [name, value] : {std::pair{"vo", "null"}, {"ao", "null"}, {"ytdl", "no"}, {"config", "no"},
                             {"terminal", "no"}, {"stream-lavf-o", "seekable=0"}}) {
    ASSERT_GE(mpv_set_option_string(mpv.get(), name, value), 0) << name;
  }
  ASSERT_GE(mpv_initialize(mpv.get()), 0);
  ASSERT_GE(mpv_observe_property(mpv.get(), 0, "paused-for-cache", MPV_FORMAT_FLAG), 0);
  const char* load[] = {"loadfile", address.c_str(), "replace", nullptr};
  ASSERT_GE(mpv_command(mpv.get(), load), 0);

  // The player has played what came and waits for more.
  bool loaded = false, waiting = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(loaded && waiting) && std::chrono::steady_clock::now() < deadline) {
    mpv_event* event = mpv_wait_event(mpv.get(), 1.0);
    if (event->event_id == MPV_EVENT_FILE_LOADED) loaded = true;
    if (event->event_id == MPV_EVENT_END_FILE) break;
    if (event->event_id == MPV_EVENT_PROPERTY_CHANGE) {
      auto* property = static_cast<mpv_event_property*>(event->data);
      if (property->format == MPV_FORMAT_FLAG) waiting = *static_cast<int*>(property->data) != 0;
    }
  }
  ASSERT_TRUE(loaded && waiting) << "the player did not run dry on the stalled source";
  ASSERT_EQ(origin.body_bytes_sent(), kSent);
  ASSERT_EQ(origin.peer_disconnects(), 0u);

  const char* stop[] = {"stop", nullptr};
  ASSERT_GE(mpv_command(mpv.get(), stop), 0);
  const auto left_by = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (origin.peer_disconnects() == 0 && std::chrono::steady_clock::now() < left_by) {
    mpv_wait_event(mpv.get(), 0.05);
  }
  EXPECT_EQ(origin.peer_disconnects(), 1u);
  EXPECT_EQ(origin.requests().size(), 1u);
  mpv.reset();  // before the proxy's runtime goes
}

}  // namespace
}  // namespace rh::playback
