// The player's commands on a real libmpv player (no window: vo=null, ao=null), each command's
// effect read back from the player's properties.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "core/json/json.hpp"
#include "playback/gpu_probes.hpp"
#include "playback/player_commands.hpp"
#include "playback/player_state.hpp"
#include "playback/proxy_server.hpp"
#include "player_fixture.hpp"
#include "support/http_test_server.hpp"
#include "support/shell_child_process.hpp"

namespace rh::playback {
namespace {

namespace fs = std::filesystem;
using test::EventRecorder;
using test::RecordedEvent;

class PlayerControl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media_ = new test::TempDir();
    ASSERT_TRUE(test::make_test_media(media_->path(), 4, false));
    std::ofstream(fs::path(media_->path()) / "subs.srt") << "1\n00:00:00,000 --> 00:00:04,000\nHello\n";
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }

  void SetUp() override {
    auto events = events_;
    player_ = create_player(
        [events](std::string_view name, const json::Value& payload) {
          events->add(std::string(name), nlohmann::json::parse(json::dump(payload)));
        },
        platform::NativeWindowHandle{}, nullptr);
  }
  void TearDown() override { shutdown_player(*player_); }

  std::string clip() const { return (fs::path(media_->path()) / "clip.ts").string(); }

  // Loads the clip, waits until it is loaded and pauses it there (a load always starts playing).
  void load_paused() {
    player_load(*player_, proxy_, LoadRequest{clip(), {}, {}, {}});
    ASSERT_TRUE(events_->wait_for("player://file-loaded", nullptr)) << test::describe(events_->snapshot());
    player_pause(*player_);
    // MPEG-TS has no index: a seek past what the demuxer cache holds lands on the key frame
    // after the target. Wait until the whole clip is cached so seeks land where they should.
    for (int i = 0; i < 2400 && text("demuxer-cache-idle") != "yes"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }

  std::string text(const char* property) {
    std::lock_guard lock(player_->mpv_mutex);
    auto v = mpv_get_string(player_->mpv->get(), property);
    return v.ok() ? v.value() : "<" + v.error().text() + ">";
  }
  double number(const char* property) {
    std::lock_guard lock(player_->mpv_mutex);
    auto v = mpv_get_double(player_->mpv->get(), property);
    return v.ok() ? v.value() : NAN;
  }
  // Waits until a number property satisfies `done`; its last value.
  double settle(const char* property, const std::function<bool(double)>& done) {
    double v = NAN;
    for (int i = 0; i < 2400; ++i) {
      v = number(property);
      if (done(v)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return v;
  }

  static inline test::TempDir* media_ = nullptr;
  std::shared_ptr<EventRecorder> events_ = std::make_shared<EventRecorder>();
  std::shared_ptr<PlayerState> player_;
  ProxyState proxy_;
};

TEST_F(PlayerControl, SettersWriteTheirLimitedValues) {
  load_paused();
  struct Case {
    std::function<void(PlayerState&)> command;
    const char* property;
    double expected;
  };
  const std::vector<Case> numbers = {
      {[](PlayerState& p) { player_set_volume(p, 150); }, "volume", 100},
      {[](PlayerState& p) { player_set_volume(p, -5); }, "volume", 0},
      {[](PlayerState& p) { player_set_volume(p, 42.5); }, "volume", 42.5},
      {[](PlayerState& p) { player_set_speed(p, 8); }, "speed", 4},
      {[](PlayerState& p) { player_set_speed(p, 0.1); }, "speed", 0.25},
      {[](PlayerState& p) { player_set_speed(p, 1.5); }, "speed", 1.5},
      {[](PlayerState& p) { player_set_panscan(p, 2); }, "panscan", 1},
      {[](PlayerState& p) { player_set_panscan(p, -1); }, "panscan", 0},
      {[](PlayerState& p) { player_set_subtitle_delay(p, -3.5); }, "sub-delay", -3.5},
  };
  for (const auto& c : numbers) {
    c.command(*player_);
    EXPECT_DOUBLE_EQ(number(c.property), c.expected) << c.property;
  }
  EXPECT_TRUE(events_->wait_for("player://speed", 1.5));
  EXPECT_TRUE(events_->wait_for("player://sub-delay", -3.5));

  const std::vector<std::tuple<std::function<void(PlayerState&)>, const char*, std::string>> texts = {
      {[](PlayerState& p) { player_set_mute(p, true); }, "mute", "yes"},
      {[](PlayerState& p) { player_set_mute(p, false); }, "mute", "no"},
      {[](PlayerState& p) { player_set_hwdec(p, "Hardware"); }, "hwdec", "auto"},
      {[](PlayerState& p) { player_set_hwdec(p, "hardware"); }, "hwdec", "auto-safe"},
      {[](PlayerState& p) { player_set_hwdec(p, "software"); }, "hwdec", "no"},
      {[](PlayerState& p) { player_set_preferred_languages(p, "en", "ja"); }, "slang", "en"},
      {[](PlayerState& p) { player_set_preferred_languages(p, std::nullopt, std::nullopt); }, "alang", "ja"},
      {[](PlayerState& p) { player_set_preferred_languages(p, std::nullopt, ""); }, "alang", ""},
      {[](PlayerState& p) { player_set_render_profile(p, "fast"); }, "scale", "bilinear"},
      {[](PlayerState& p) { player_set_render_profile(p, "fast"); }, "deband", "no"},
      {[](PlayerState& p) { player_set_render_profile(p, "high_quality"); }, "cscale", "spline36"},
      {[](PlayerState& p) { player_set_render_profile(p, "high_quality"); }, "deband", "yes"},
      // "auto" follows the unified-memory probe of this machine (Mesa's software renderer
      // under Xvfb reports unified memory).
      {[](PlayerState& p) { player_set_render_profile(p, "fast"); }, "scale", "bilinear"},
      {[](PlayerState& p) { player_set_render_profile(p, "auto"); }, "scale",
       uma_detected() ? "bilinear" : "spline36"},
  };
  for (const auto& [command, property, expected] : texts) {
    command(*player_);
    EXPECT_EQ(text(property), expected) << property;
  }
}

TEST_F(PlayerControl, PlayPauseSeekAndStop) {
  load_paused();
  EXPECT_EQ(text("pause"), "yes");
  player_seek(*player_, 2.5);
  EXPECT_NEAR(settle("time-pos", [](double t) { return std::fabs(t - 2.5) < 0.15; }), 2.5, 0.15);
  // A relative seek goes to a key frame: back, not exactly one second back.
  player_seek_relative(*player_, -1);
  const double back = settle("time-pos", [](double t) { return t < 2.3; });
  EXPECT_LT(back, 2.3);
  EXPECT_GT(back, 0.5);
  player_play(*player_);
  EXPECT_EQ(text("pause"), "no");
  EXPECT_TRUE(player_->playing);
  player_pause(*player_);
  EXPECT_FALSE(player_->playing);

  player_stop(*player_);
  EXPECT_FALSE(player_->playing);
  EXPECT_TRUE(events_->wait_for("player://video-ready", {{"load_id", 2}, {"ready", false}}));
  for (int i = 0; i < 2400 && text("idle-active") != "yes"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(text("idle-active"), "yes");
}

// Closing the player while paused, then opening the next episode: the new load plays, and a
// pause then pauses it (the overlay shows a load as playing).
TEST_F(PlayerControl, ALoadAfterAStopWhilePausedPlays) {
  auto seen_since = [](std::size_t mark, const std::string& name, const nlohmann::json& payload) {
    return [=](const std::vector<test::RecordedEvent>& events) {
      for (std::size_t i = mark; i < events.size(); ++i)
        if (events[i].name == name && events[i].payload == payload) return true;
      return false;
    };
  };
  load_paused();
  ASSERT_EQ(text("pause"), "yes");
  // The overlay has been told of the pause, as it is when a user closes a paused player.
  ASSERT_TRUE(events_->wait_until(seen_since(0, "player://paused", true))) << test::describe(events_->snapshot());
  player_stop(*player_);
  const std::size_t mark = events_->snapshot().size();
  auto after_mark = [&](const std::string& name, const nlohmann::json& payload) {
    return seen_since(mark, name, payload);
  };
  player_load(*player_, proxy_, LoadRequest{clip(), {}, {}, {}});
  EXPECT_TRUE(events_->wait_until(after_mark("player://paused", false))) << test::describe(events_->snapshot());
  EXPECT_EQ(text("pause"), "no");
  EXPECT_TRUE(player_->playing);
  EXPECT_GT(settle("time-pos", [](double t) { return t > 0.5; }), 0.5);
  player_pause(*player_);
  EXPECT_EQ(text("pause"), "yes");
  EXPECT_TRUE(events_->wait_until(after_mark("player://paused", true))) << test::describe(events_->snapshot());
}

TEST_F(PlayerControl, TracksAndSubtitles) {
  load_paused();
  json::Value tracks = player_get_tracks(*player_);
  ASSERT_TRUE(tracks.is_array());
  std::vector<std::string> types;
  for (const auto& t : tracks) types.push_back(t["type"].get<std::string>());
  EXPECT_EQ(types, (std::vector<std::string>{"video", "audio"}));

  player_set_audio_track(*player_, 0);
  EXPECT_EQ(text("aid"), "no");
  player_set_audio_track(*player_, -2);
  EXPECT_EQ(text("aid"), "no");
  player_set_audio_track(*player_, 1);
  EXPECT_EQ(text("aid"), "1");
  player_set_audio_track(*player_, 0);
  player_set_audio_track(*player_, -1);  // automatic: the player picks the only audio track
  EXPECT_EQ(text("aid"), "1");

  player_add_subtitle(*player_, (fs::path(media_->path()) / "subs.srt").string());
  EXPECT_EQ(text("sid"), "1");
  EXPECT_EQ(player_get_tracks(*player_).back()["type"], "sub");
  player_set_subtitle_track(*player_, 0);
  EXPECT_EQ(text("sid"), "no");
  player_set_subtitle_track(*player_, 1);
  EXPECT_EQ(text("sid"), "1");

  try {
    player_add_subtitle(*player_, (fs::path(media_->path()) / "missing.srt").string());
    ADD_FAILURE() << "a missing subtitle file was added";
  } catch (const PlayerCommandError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Failed to add subtitle: Raw(-")) << e.what();
  }
  try {
    player_add_subtitle(*player_, std::string("a\0b", 3));
    ADD_FAILURE() << "a path holding NUL was passed on";
  } catch (const PlayerCommandError& e) {
    EXPECT_STREQ(e.what(), "Failed to add subtitle: Null");
  }
}

TEST_F(PlayerControl, DiagnosticsOfALoadedFile) {
  json::Value idle = player_get_diagnostics(*player_);
  EXPECT_TRUE(idle["codec"].is_null());
  EXPECT_TRUE(idle["width"].is_null());
  load_paused();
  for (int i = 0; i < 2400 && player_get_diagnostics(*player_)["width"].is_null(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  json::Value d = player_get_diagnostics(*player_);
  EXPECT_EQ(d["codec"].get<std::string>().find("mpeg2video"), 0u) << d.dump();
  EXPECT_EQ(d["width"], 160);
  EXPECT_EQ(d["height"], 120);
  EXPECT_EQ(d["codec_profile"], d["pixel_format"]);
  EXPECT_EQ(d["video_output"], "null");
  EXPECT_TRUE(d["mpv_version"].get<std::string>().starts_with("mpv ")) << d["mpv_version"];
  EXPECT_EQ(d["uma_detected"], uma_detected());
  std::vector<std::string> keys;
  for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"codec", "codec_profile", "pixel_format", "width", "height", "fps",
                                            "hwdec_configured", "hwdec_current", "video_output", "mpv_version",
                                            "ffmpeg_version", "uma_detected", "gpu_video_processing_supported",
                                            "gpu_video_processing_enabled", "display_hdr_active", "recent_logs"}));
}

TEST_F(PlayerControl, ARefusedLoadKeepsItsIdAndRejects) {
  // The player's first report of "pause" sets the playing flag; then it stays as it is.
  ASSERT_TRUE(events_->wait_for("player://paused", false));
  const bool playing = player_->playing;
  try {
    player_load(*player_, proxy_, LoadRequest{std::string("bad\0name.ts", 11), {}, {}, {}});
    ADD_FAILURE() << "loadfile accepted a NUL";
  } catch (const PlayerCommandError& e) {
    EXPECT_STREQ(e.what(), "Failed to load file in MPV: Null");
  }
  EXPECT_EQ(player_->playing, playing);
  EXPECT_EQ(player_->load_state.counter, 1u);
  EXPECT_TRUE(events_->wait_for("player://video-ready", {{"load_id", 1}, {"ready", false}}));
  // The next load is the one announced ready once it plays.
  player_load(*player_, proxy_, LoadRequest{clip(), std::string("Clip"), {}, {}});
  EXPECT_TRUE(player_->playing);
  EXPECT_TRUE(events_->wait_for("player://video-ready", {{"load_id", 2}, {"ready", true}}))
      << test::describe(events_->snapshot());
  EXPECT_EQ(text("title"), "Clip");
}

// Where no audio device opens, the video plays without sound and its natural end is an end:
// "player://ended", not the "player://error" that sends the front-end to another source.
TEST_F(PlayerControl, AFilePlaysToItsEndWhereNoAudioDeviceOpens) {
  {
    std::lock_guard lock(player_->mpv_mutex);
    // Every audio output probed, as in the window, and a device that exists on no machine.
    ASSERT_TRUE(mpv_set_string(player_->mpv->get(), "ao", "").ok());
    ASSERT_TRUE(mpv_set_string(player_->mpv->get(), "audio-device", "alsa/reelharbour-no-such-device").ok());
  }
  player_load(*player_, proxy_, LoadRequest{clip(), {}, {}, {}});
  ASSERT_TRUE(events_->wait_until([](const auto& events) {
    return EventRecorder::index_of(events, "player://ended") >= 0 || EventRecorder::index_of(events, "player://error") >= 0;
  })) << test::describe(events_->snapshot());
  const auto events = events_->snapshot();
  EXPECT_LT(EventRecorder::index_of(events, "player://error"), 0) << test::describe(events);
  const long ready = EventRecorder::index_of(events, "player://video-ready", {{"load_id", 1}, {"ready", true}});
  EXPECT_GE(ready, 0);
  EXPECT_GT(EventRecorder::index_of(events, "player://ended", {{"reason", "eof"}}), ready);
  EXPECT_FALSE(player_->playing);
}

// A source the network answers with an error ends its load with "player://error" after one
// try, direct links and HLS links (through the stream proxy) alike: a host whose name does not
// resolve, a port that refuses, an error status from the origin. Opened again and again before
// the player gave up, each held the player for some 26 s, longer than the overlay waits for a
// picture: the overlay gave it up as a silent source, and a viewer met a spinner per dead
// source before the one that plays. After the dead sources, the next one plays.
TEST_F(PlayerControl, ASourceTheNetworkRefusesFailsAfterOneTry) {
  test::HttpTestServer origin;
  for (const char* path : {"/missing.mp4", "/broken.mp4", "/broken/index.m3u8"})
    origin.route(path, test::respond(std::string_view(path) == "/missing.mp4" ? 404 : 500, "<html>no</html>",
                                     {{"Content-Type", "text/html"}}));
  const test::RefusingPort refusing;
  Runtime rt{2};
  ::testing::internal::CaptureStdout();
  auto proxy = start_stream_proxy(rt, {.token = "dead-source-token"});
  ::testing::internal::GetCapturedStdout();

  struct Case {
    const char* what;
    std::string url;
    std::string origin_path;  // empty: no origin answers
  };
  const std::string dead_host = "http://reelharbour-dead-source.invalid";
  const std::vector<Case> cases = {
      {"unresolvable host", dead_host + "/episode.mp4", ""},
      {"refused port", refusing.url("/episode.mp4"), ""},
      {"origin 404", origin.url("/missing.mp4"), "/missing.mp4"},
      {"origin 500", origin.url("/broken.mp4"), "/broken.mp4"},
      {"HLS, unresolvable host", dead_host + "/show/index.m3u8", ""},
      {"HLS, refused port", refusing.url("/show/index.m3u8"), ""},
      {"HLS, origin 500", origin.url("/broken/index.m3u8"), "/broken/index.m3u8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t from = events_->snapshot().size();
    {
      // The error's diagnostics then hold this load's log lines alone.
      std::lock_guard lock(player_->logs_mutex);
      player_->recent_logs.clear();
    }
    auto end_of_load = [from](const std::vector<RecordedEvent>& events) -> std::optional<RecordedEvent> {
      for (std::size_t i = from; i < events.size(); ++i)
        if (events[i].name == "player://error" || events[i].name == "player://ended") return events[i];
      return std::nullopt;
    };
    player_load(*player_, *proxy, LoadRequest{c.url, {}, {}, {}});
    ASSERT_TRUE(events_->wait_until([&](const auto& events) { return end_of_load(events).has_value(); }))
        << test::describe(events_->snapshot());
    const RecordedEvent end = *end_of_load(events_->snapshot());
    ASSERT_EQ(end.name, "player://error") << end.payload.dump();
    EXPECT_EQ(end.payload["reason"], "MPV EndFile reason: 4");
    // The player opened the source once: it never announced another attempt ...
    std::vector<std::string> retries;
    for (const auto& line : end.payload["diagnostics"]["recent_logs"])
      if (line.get<std::string>().find("reconnect") != std::string::npos) retries.push_back(line);
    EXPECT_EQ(retries, std::vector<std::string>{});
    // ... and the origin that answered with an error was asked once.
    if (!c.origin_path.empty()) {
      int asked = 0;
      for (const auto& r : origin.requests()) asked += r.path == c.origin_path;
      EXPECT_EQ(asked, 1);
    }
  }

  player_load(*player_, *proxy, LoadRequest{clip(), {}, {}, {}});
  EXPECT_TRUE(events_->wait_for("player://video-ready", {{"load_id", cases.size() + 1}, {"ready", true}}))
      << test::describe(events_->snapshot());
  player_stop(*player_);
}

// A load that fails is not handed on to another program: a youtube-dl or yt-dlp installed on
// the machine is never run with the dead link.
TEST_F(PlayerControl, AFailedLoadRunsNoOtherProgram) {
  test::TempDir bin;
  const fs::path ran = fs::path(bin.path()) / "ran";
  for (const char* name : {"yt-dlp", "yt-dlp_x86", "youtube-dl"}) {
    const fs::path program = fs::path(bin.path()) / name;
    std::ofstream(program) << "#!/bin/sh\necho \"$0 $*\" >> '" << ran.string() << "'\nexit 1\n";
    fs::permissions(program, fs::perms::owner_all);
  }
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ASSERT_EQ(::setenv("PATH", (bin.path() + ":" + path).c_str(), 1), 0);
  const test::RefusingPort refusing;
  player_load(*player_, proxy_, LoadRequest{refusing.url("/episode.mp4"), {}, {}, {}});
  EXPECT_TRUE(events_->wait_for("player://error", nlohmann::json::value_t::discarded))
      << test::describe(events_->snapshot());
  EXPECT_FALSE(fs::exists(ran)) << test::read_whole_file(ran);
  ::setenv("PATH", path.c_str(), 1);
}

// Opening is tried once, but a connection cut in the middle of a file is opened again where it
// broke off, and the file plays to its end.
TEST_F(PlayerControl, AConnectionCutInTheMiddleOfAFileIsOpenedAgain) {
  const std::string bytes = test::read_whole_file(clip());
  test::HttpTestServer origin;
  auto served = std::make_shared<std::atomic<int>>(0);
  origin.route("/cut.ts", [bytes, served](test::Exchange& ex) -> boost::asio::awaitable<void> {
    const auto range = ex.request().header("Range");
    std::size_t from = 0;
    if (range && range->starts_with("bytes=")) from = std::stoul(range->substr(6));
    from = std::min(from, bytes.size());
    test::ServerHeaders headers = {{"Content-Type", "video/mp2t"}, {"Accept-Ranges", "bytes"}};
    if (from > 0)
      headers.push_back({"Content-Range", fmt::format("bytes {}-{}/{}", from, bytes.size() - 1, bytes.size())});
    co_await ex.start(from > 0 ? 206 : 200, headers, bytes.size() - from);
    if (served->fetch_add(1) == 0) {
      co_await ex.write(std::string_view(bytes).substr(from, bytes.size() / 3));
      ex.drop();
      co_return;
    }
    co_await ex.write(std::string_view(bytes).substr(from));
    co_await ex.finish();
  });
  player_load(*player_, proxy_, LoadRequest{origin.url("/cut.ts"), {}, {}, {}});
  ASSERT_TRUE(events_->wait_until([](const auto& events) {
    return EventRecorder::index_of(events, "player://ended") >= 0 || EventRecorder::index_of(events, "player://error") >= 0;
  })) << test::describe(events_->snapshot());
  EXPECT_LT(EventRecorder::index_of(events_->snapshot(), "player://error"), 0) << test::describe(events_->snapshot());
  const auto requests = origin.requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_NE(requests[1].header("Range").value_or("bytes=0-"), "bytes=0-");
}

// A source's headers go with its file alone: a load that gives none sends none of the previous
// source's Cookie, Referer, Authorization or user agent to its own host (not even an empty
// Referer, which some hosts refuse). A header value holding a comma or a backslash before a
// comma arrives as it was given; one holding a line break is not sent (it would add a header).
TEST_F(PlayerControl, ASourcesHeadersDoNotReachTheNextSource) {
  test::HttpTestServer origin;
  const std::string clip_bytes = test::read_whole_file(clip());
  for (const char* path : {"/first.ts", "/second.ts", "/third.ts"})
    origin.route(path, test::respond(200, clip_bytes, {{"Content-Type", "video/mp2t"}}));
  auto requests_for = [&](const std::string& path) {
    std::vector<test::ServerRequest> out;
    for (int i = 0; i < 600 && out.empty(); ++i) {
      for (auto& r : origin.requests())
        if (r.path == path) out.push_back(std::move(r));
      if (out.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return out;
  };

  const std::map<std::string, std::string> source = {{"Cookie", "session=s1"},
                                                      {"Referer", "https://first.example/"},
                                                      {"Authorization", "Bearer t1"},
                                                      {"User-Agent", "FirstAgent/1"}};
  player_load(*player_, proxy_, LoadRequest{origin.url("/first.ts"), {}, source, {}});
  const auto first = requests_for("/first.ts");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0].header("Cookie"), "session=s1");
  EXPECT_EQ(first[0].header("Referer"), "https://first.example/");
  EXPECT_EQ(first[0].header("Authorization"), "Bearer t1");
  EXPECT_EQ(first[0].header("User-Agent"), "FirstAgent/1");

  struct Next {
    std::string path;
    std::optional<std::map<std::string, std::string>> headers;
  };
  const std::map<std::string, std::string> third = {
      {"X-Other", "a,b"}, {"X-Escaped", "a\\,b"}, {"X-Broken", "a\r\nX-Injected: 1"}};
  for (const Next& next : {Next{"/second.ts", std::nullopt}, Next{"/third.ts", third}}) {
    SCOPED_TRACE(next.path);
    player_load(*player_, proxy_, LoadRequest{origin.url(next.path), {}, next.headers, {}});
    const auto seen = requests_for(next.path);
    ASSERT_FALSE(seen.empty());
    for (const auto& r : seen) {
      EXPECT_EQ(r.header("Cookie"), std::nullopt);
      EXPECT_EQ(r.header("Referer"), std::nullopt) << r.raw_head;
      EXPECT_EQ(r.header("Authorization"), std::nullopt);
      EXPECT_NE(r.header("User-Agent"), "FirstAgent/1");
      EXPECT_EQ(r.header("X-Other"), next.headers ? std::optional<std::string>("a,b") : std::nullopt);
      EXPECT_EQ(r.header("X-Escaped"), next.headers ? std::optional<std::string>("a\\,b") : std::nullopt);
      EXPECT_EQ(r.header("X-Broken"), std::nullopt);
      EXPECT_EQ(r.header("X-Injected"), std::nullopt) << r.raw_head;
    }
  }
}

}  // namespace
}  // namespace rh::playback
