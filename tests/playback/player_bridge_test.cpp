// The player in the real program, headless (--bridge: vo=null, ao=null): an ffmpeg-made HLS
// stream served by a loopback origin that wants the source's Referer, played through the
// program's stream proxy, its "player://" events read from the bridge's event stream.

#include <gtest/gtest.h>

#include <csignal>

#include "player_fixture.hpp"
#include "support/http_test_server.hpp"
#include "support/shell_bridge_process.hpp"

namespace rh::test {
namespace {

namespace fs = std::filesystem;

// The Referer the origin demands on every request; TearDown also checks that its host never shows
// up in the program's output.
constexpr const char* kReferer = "https://site.example/watch";
// Handed to the program through REELHARBOUR_PROXY_TOKEN in SetUp; TearDown and the error test
// check that it never appears in output or diagnostics.
constexpr const char* kProxyToken = "proxy-secret-4711";

// Each test gets its own bridge process, origin server and event reader thread; only the generated
// media directory is shared by the whole suite.
class PlayerBridge : public ::testing::Test {
 protected:
  // The media is made once per suite; the first test relies on it giving three .ts segments and a
  // duration near 3.
  static void SetUpTestSuite() {
    media_ = new TempDir();
    ASSERT_TRUE(make_test_media(media_->path(), 3, true));
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }

  // Each media file is served as /stream/<filename>. Its body is read once and captured by value,
  // and any request without the exact Referer gets 403, so a request the proxy sent without the
  // header makes playback fail.
  void SetUp() override {
    for (const auto& entry : fs::directory_iterator(media_->path())) {
      const std::string body = read_whole_file(entry.path());
      origin_.route("/stream/" + entry.path().filename().string(),
                    [body](Exchange& ex) -> boost::asio::awaitable<void> {
                      if (ex.request().header("Referer") != kReferer) co_await ex.reply(403, "");
                      else co_await ex.reply(200, body);
                    });
    }
    bridge_ = std::make_unique<BridgeProcess>(std::vector<std::string>{program_binary(), "--bridge"},
                                              std::map<std::string, std::optional<std::string>>{
                                                  {"REELHARBOUR_PROXY_TOKEN", std::string(kProxyToken)}});
    // The event stream is opened with the bridge test token, and a status other than 200 stops
    // SetUp before the reader thread exists.
    HttpRequest req;
    req.target = std::string("/events?token=") + kBridgeTestToken;
    stream_ = std::make_unique<SseStream>(bridge_->port(), req);
    ASSERT_EQ(stream_->status(), 200);
    // The loop runs until next() returns nothing, meaning the stream has ended or 120 s passed
    // with no event. Each event keeps its parsed payload and its raw text; the raw text is what
    // preserves key order.
    reader_ = std::thread([this] {
      while (auto e = stream_->next(std::chrono::seconds(120)))
        events_.add(e->name, nlohmann::json::parse(e->data), e->data);
    });
  }

  void TearDown() override {
    // Ends the program through its exit path; the event stream then ends too.
    bridge_->child().signal(SIGTERM);
    // Waits up to 30 s for the child; output is gathered only after it has exited, so the log
    // scans below see everything it wrote.
    exit_status_ = bridge_->child().wait(std::chrono::seconds(30));
    output_ = bridge_->child().drain_stdout() + bridge_->child().stderr_text();
    for (const auto& line : bridge_->child().lines()) output_ += line + "\n";
    // The join must come after SIGTERM: the reader only leaves its loop when the stream ends with
    // the program, and joinable() is false if SetUp stopped before the thread started.
    if (reader_.joinable()) reader_.join();
    // The proxy's secret and the source's header values never reach the log.
    EXPECT_EQ(output_.find(kProxyToken), std::string::npos) << output_;
    EXPECT_EQ(output_.find("site.example"), std::string::npos) << output_;
  }

  // The reply has "ok" plus either "value" or "error"; a failure that happens later in the player
  // still answers ok and shows up as an event instead.
  nlohmann::json load(const nlohmann::json& args) { return bridge_->invoke("player_load", args.dump()); }
  nlohmann::json stream_args(const std::string& path = "/stream/index.m3u8") {
    return {{"url", origin_.url(path)}, {"headers", {{"Referer", kReferer}}}};
  }

  static inline TempDir* media_ = nullptr;
  HttpTestServer origin_;
  std::unique_ptr<BridgeProcess> bridge_;
  std::unique_ptr<SseStream> stream_;
  std::thread reader_;
  EventRecorder events_;
  std::optional<int> exit_status_;
  std::string output_;
};

nlohmann::json ready(std::uint64_t id, bool is_ready) { return {{"load_id", id}, {"ready", is_ready}}; }

TEST_F(PlayerBridge, PlaysAnHlsStreamThroughTheProxyAndReportsItInOrder) {
  ASSERT_EQ(load(stream_args()), (nlohmann::json{{"ok", true}, {"value", nullptr}}));
  ASSERT_TRUE(events_.wait_for("player://ended", {{"reason", "eof"}})) << describe(events_.snapshot());
  const auto e = events_.snapshot();
  // This is a fresh process, so the first load gets id 1, and the not-ready announcement comes
  // before start-file.
  const long requested = EventRecorder::index_of(e, "player://video-ready", ready(1, false));
  const long started = EventRecorder::index_of(e, "player://start-file", nullptr);
  const long started_ready = EventRecorder::index_of(e, "player://video-ready", {{"ready", false}});
  const long loaded = EventRecorder::index_of(e, "player://file-loaded", nullptr);
  const long duration = EventRecorder::index_of(e, "player://duration");
  const long time_pos = EventRecorder::index_of(e, "player://time-pos");
  const long restart = EventRecorder::index_of(e, "player://playback-restart", nullptr);
  const long is_ready = EventRecorder::index_of(e, "player://video-ready", ready(1, true));
  const long ended = EventRecorder::index_of(e, "player://ended");
  // index_of gives -1 for an absent event, so the ASSERT_GE catches a missing event before the
  // order check reads it. duration and time-pos are checked apart, only against start-file and
  // ended.
  const std::vector<long> in_order = {requested, started, started_ready, loaded, restart, is_ready, ended};
  for (std::size_t i = 0; i < in_order.size(); ++i) {
    ASSERT_GE(in_order[i], 0) << "event " << i << " missing:\n" << describe(e);
    if (i) {
      EXPECT_LT(in_order[i - 1], in_order[i]) << "event " << i << " out of order:\n" << describe(e);
    }
  }
  EXPECT_GT(duration, started);
  EXPECT_LT(duration, ended);
  EXPECT_NEAR(e[duration].payload.get<double>(), 3.0, 0.5);
  EXPECT_GT(time_pos, started);
  EXPECT_LT(time_pos, ended);
  long last_time = -1;
  for (std::size_t i = 0; i < e.size(); ++i)
    if (e[i].name == "player://time-pos") last_time = static_cast<long>(i);
  // The last time-pos passes 2, so playback ran through most of the roughly 3-long stream before
  // eof.
  EXPECT_GT(e[last_time].payload.get<double>(), 2.0);
  EXPECT_LT(EventRecorder::index_of(e, "player://track-list"), ended);
  EXPECT_EQ(EventRecorder::index_of(e, "player://error"), -1) << describe(e);

  // Every request reached the origin through the proxy with the link's Referer.
  int segments = 0;
  // Every origin request is counted; exactly three .ts requests means each segment was fetched
  // once.
  for (const auto& r : origin_.requests()) {
    EXPECT_EQ(r.header("Referer"), kReferer) << r.target;
    segments += r.path.ends_with(".ts");
  }
  EXPECT_EQ(segments, 3);
}

// The second load gets id 2 and is the only one announced ready, while id 1 is still announced not
// ready first.
TEST_F(PlayerBridge, TwoQuickLoadsAnnounceOnlyTheSecondAsReady) {
  ASSERT_EQ(load(stream_args())["ok"], true);
  ASSERT_EQ(load(stream_args())["ok"], true);
  ASSERT_TRUE(events_.wait_for("player://video-ready", ready(2, true))) << describe(events_.snapshot());
  ASSERT_TRUE(events_.wait_for("player://ended", {{"reason", "eof"}}));
  const auto e = events_.snapshot();
  EXPECT_LT(EventRecorder::index_of(e, "player://video-ready", ready(1, false)),
            EventRecorder::index_of(e, "player://video-ready", ready(2, false)));
  EXPECT_EQ(EventRecorder::index_of(e, "player://video-ready", ready(1, true)), -1) << describe(e);
}

TEST_F(PlayerBridge, ARefusedLoadDoesNotKeepTheNextOneFromBeingReady) {
  // This URL is 12 bytes with an embedded NUL, which libmpv refuses with "Null". It still uses up
  // id 1, so the good load that follows is id 2.
  nlohmann::json bad = {{"url", std::string("bad\0name.mp4", 12)}};
  EXPECT_EQ(load(bad), (nlohmann::json{{"ok", false}, {"error", "Failed to load file in MPV: Null"}}));
  ASSERT_EQ(load(stream_args())["ok"], true);
  ASSERT_TRUE(events_.wait_for("player://video-ready", ready(2, true))) << describe(events_.snapshot());
  const auto e = events_.snapshot();
  EXPECT_GE(EventRecorder::index_of(e, "player://video-ready", ready(1, false)), 0);
  EXPECT_EQ(EventRecorder::index_of(e, "player://video-ready", ready(1, true)), -1);
}

TEST_F(PlayerBridge, AFailedLoadSendsTheErrorWithDiagnostics) {
  ASSERT_EQ(load(stream_args("/stream/missing.m3u8"))["ok"], true);
  ASSERT_TRUE(events_.wait_for("player://error", nlohmann::json::value_t::discarded)) << describe(events_.snapshot());
  const auto e = events_.snapshot();
  const RecordedEvent& event = e[EventRecorder::index_of(e, "player://error")];
  const auto& error = event.payload;
  std::vector<std::string> keys;
  // The raw text is parsed as ordered_json because the payload's nlohmann::json object keeps its
  // keys sorted and would lose the order sent.
  const auto in_order = nlohmann::ordered_json::parse(event.raw);
  for (auto it = in_order.begin(); it != in_order.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"message", "reason", "diagnostics"}));
  EXPECT_EQ(error["message"], "Native MPV playback encountered an unrecoverable decoding/network error.");
  EXPECT_EQ(error["reason"], "MPV EndFile reason: 4");
  const auto& d = error["diagnostics"];
  EXPECT_TRUE(d["codec"].is_null());
  EXPECT_EQ(d["video_output"], "null");
  ASSERT_TRUE(d["recent_logs"].is_array());
  // The lines that say why come with the error, even where the event loop reads late.
  bool says_why = false;
  for (const auto& line : d["recent_logs"])
    says_why = says_why || line.get<std::string>().find("Failed to open") != std::string::npos;
  EXPECT_TRUE(says_why) << d.dump();
  EXPECT_EQ(d.dump().find(kProxyToken), std::string::npos) << d.dump();
  EXPECT_EQ(EventRecorder::index_of(e, "player://video-ready", ready(1, true)), -1);

  // The diagnostics command answers the same record's form.
  auto answer = bridge_->invoke("player_get_diagnostics");
  EXPECT_EQ(answer["ok"], true);
  // A value with 16 entries matches the number of keys in the diagnostics record.
  EXPECT_EQ(answer["value"].size(), 16u);
}

TEST_F(PlayerBridge, ControlCommandsAnswerAndReportTheirChanges) {
  // Each case is a command, its JSON args, the event it triggers and that event's payload. Speed 8
  // comes back as 4.0, so the event reports the limited value, not the requested one.
  const std::vector<std::tuple<std::string, std::string, std::string, nlohmann::json>> cases = {
      {"player_set_speed", R"({"speed":8})", "player://speed", 4.0},
      {"player_set_panscan", R"({"panscan":0.5})", "player://panscan", 0.5},
      {"player_set_subtitle_delay", R"({"delay":-3.5})", "player://sub-delay", -3.5},
      {"player_pause", "{}", "player://paused", true},
  };
  for (const auto& [command, args, event, value] : cases) {
    EXPECT_EQ(bridge_->invoke(command, args), (nlohmann::json{{"ok", true}, {"value", nullptr}})) << command;
    EXPECT_TRUE(events_.wait_for(event, value)) << command << "\n" << describe(events_.snapshot());
  }
  // A fractional track id is refused.
  EXPECT_EQ(bridge_->invoke("player_set_audio_track", R"({"aid":1.5})")["ok"], false);
  EXPECT_EQ(bridge_->invoke("player_stop"), (nlohmann::json{{"ok", true}, {"value", nullptr}}));
  // No load was made in this test, so stopping announces load 1 as not ready.
  EXPECT_TRUE(events_.wait_for("player://video-ready", ready(1, false)));
  EXPECT_EQ(bridge_->invoke("player_set_gpu_video_processing", R"({"enabled":true})")["ok"], true);
  // The GPU processing setting is read back through the diagnostics record.
  EXPECT_EQ(bridge_->invoke("player_get_diagnostics")["value"]["gpu_video_processing_enabled"], true);
}

}  // namespace
}  // namespace rh::test
