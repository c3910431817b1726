// The player's bookkeeping and text forms, and every command on a state that holds no player.

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "playback/player_commands.hpp"
#include "playback/player_diagnostics.hpp"
#include "playback/player_events.hpp"
#include "playback/player_load_state.hpp"
#include "playback/player_mpv.hpp"
#include "playback/player_state.hpp"
#include "playback/player_text.hpp"

namespace rh::playback {
namespace {

// ---- load ids ----

TEST(LoadState, TwoLoadsAndAStopGiveIdsInOrderAndOnlyTheRequestedLoadBecomesReady) {
  LoadState s;
  // Loads and stops draw ids from one counter: the first load gets 1, the second 2, and the stop
  // 3, which also becomes the requested id.
  EXPECT_EQ(s.begin_load(), 1u);
  // bind_entry takes the player's playlist entry first and the load id second; here entry and id
  // happen to share the same number.
  s.bind_entry(1, 1);
  EXPECT_EQ(s.begin_load(), 2u);
  s.bind_entry(2, 2);
  EXPECT_EQ(s.begin_stop(), 3u);
  EXPECT_EQ(s.requested, 3u);
  EXPECT_TRUE(s.pending.empty());  // the stop emptied the player's playlist
  // A file that still starts after the stop never becomes ready.
  s.on_start_file(2);
  s.on_file_loaded();
  // The requested id is now the stop's 3 and the pending entries are gone, so entry 2's restart
  // gives nothing to announce.
  EXPECT_EQ(s.on_playback_restart(), std::nullopt);
}

TEST(LoadState, QuickSuccessiveLoadsAnnounceTheSecondWhenOnlyItStarts) {
  // libmpv drops the first file when the second replaces it before it started: one start-file
  // event, for the second entry.
  LoadState s;
  // Entry 11 is bound to load 1 and entry 12 to load 2; only 12 starts, so started, loaded and the
  // single announcement all carry 2.
  s.bind_entry(11, s.begin_load());
  s.bind_entry(12, s.begin_load());
  s.on_start_file(12);
  EXPECT_EQ(s.started, 2u);
  s.on_file_loaded();
  EXPECT_EQ(s.loaded, 2u);
  EXPECT_EQ(s.on_playback_restart(), 2u);
  EXPECT_EQ(s.on_playback_restart(), std::nullopt);  // a seek later: nothing more
}

TEST(LoadState, BothFilesStartingInTurnAnnounceOnlyTheSecond) {
  LoadState s;
  s.bind_entry(1, s.begin_load());
  s.on_start_file(1);
  s.bind_entry(2, s.begin_load());
  s.on_file_loaded();  // the first file: no longer the requested load
  EXPECT_EQ(s.loaded, std::nullopt);
  EXPECT_EQ(s.on_playback_restart(), std::nullopt);
  // Once entry 2 starts, its load id equals the requested id, so it goes through loaded to the one
  // announcement.
  s.on_start_file(2);
  s.on_file_loaded();
  EXPECT_EQ(s.on_playback_restart(), 2u);
}

TEST(LoadState, ARefusedLoadDoesNotPutTheNextLoadOutOfStep) {
  LoadState s;
  EXPECT_EQ(s.begin_load(), 1u);  // "loadfile" refused: no entry bound
  // The counter moved past the refused load, so this load gets id 2 and is bound to entry 1, and 2
  // is the id announced.
  s.bind_entry(1, s.begin_load());
  s.on_start_file(1);
  EXPECT_EQ(s.started, 2u);
  s.on_file_loaded();
  EXPECT_EQ(s.on_playback_restart(), 2u);
}

TEST(LoadState, AFileThePlayerStartedByItselfIsNeverAnnounced) {
  LoadState s;
  // A start without an entry id sets no started id, so neither loaded nor the restart yields one.
  s.on_start_file(std::nullopt);
  s.on_file_loaded();
  EXPECT_EQ(s.on_playback_restart(), std::nullopt);
  s.bind_entry(5, s.begin_load());
  s.on_start_file(9);  // an entry no load asked for
  EXPECT_EQ(s.started, std::nullopt);
  s.on_file_loaded();
  EXPECT_EQ(s.on_playback_restart(), std::nullopt);
}

// ---- libmpv errors and the version check ----

TEST(MpvError, TextForms) {
  // The text forms read like an enum's debug print, with versions in decimal: a loaded 0x10000
  // prints as 65536 and 0x30001 as 196609, beside the linked value 131074.
  EXPECT_EQ(MpvError::raw(-5).text(), "Raw(-5)");
  EXPECT_EQ(MpvError::null().text(), "Null");
  EXPECT_EQ(MpvError::invalid_utf8().text(), "InvalidUtf8");
  EXPECT_EQ(MpvError::version_mismatch(0x10000).text(),
            "VersionMismatch { linked: 131074, loaded: 65536 }");
  EXPECT_EQ(MpvError::version_mismatch(0x30001).text(), "VersionMismatch { linked: 131074, loaded: 196609 }");
  // debug_outcome writes success as Ok(()) and wraps an error's own text in Err(...).
  EXPECT_EQ(debug_outcome(MpvStatus(std::monostate{})), "Ok(())");
  EXPECT_EQ(debug_outcome(MpvStatus(MpvError::raw(-13))), "Err(Raw(-13))");
}

TEST(MpvVersion, OnlyMajorVersionTwoIsAccepted) {
  struct Case {
    unsigned long loaded;
    bool accepted;
  };
  // The cases treat everything above the low 16 bits as the major version: 0x20000 to 0x2FFFF
  // pass, while 0x1FFFF, 0x30000 and any value with bits set above 32 are rejected.
  const std::vector<Case> cases = {
      {0x20000ul, true}, {0x20002ul, true}, {0x2FFFFul, true}, {0x10000ul, false}, {0x1FFFFul, false},
      {0x30000ul, false}, {0ul, false},
      // Bits above the first 32 belong to the major version too.
      {0x100020000ul, false}, {0xFFFF000000020000ul, false}};
  for (const auto& c : cases) {
    auto mismatch = check_client_api_version(c.loaded);
    EXPECT_EQ(!mismatch.has_value(), c.accepted) << std::hex << c.loaded;
    if (mismatch) {
      // A rejected value comes back unchanged in the mismatch's loaded field.
      EXPECT_EQ(mismatch->loaded, c.loaded);
    }
  }
  // The running library's own reported version must pass the check.
  EXPECT_FALSE(check_client_api_version(mpv_client_api_version()).has_value());
}

// ---- text forms ----

TEST(PlayerText, NumbersAsCommandTextAndInDebugForm) {
  // number_text writes plain decimals with no exponent and no trailing .0, while debug_number
  // keeps a .0 on whole numbers and uses exponent form at the extremes: 1e21 gives
  // "1000000000000000000000" and "1e21", and 12 gives "12" and "12.0".
  const std::vector<std::tuple<double, std::string, std::string>> cases = {
      {12, "12", "12.0"},          {12.5, "12.5", "12.5"},   {-10, "-10", "-10.0"},
      {90.25, "90.25", "90.25"},   {0.1, "0.1", "0.1"},      {0, "0", "0.0"},
      {1e21, "1000000000000000000000", "1e21"}, {1e-7, "0.0000001", "1e-7"}, {125, "125", "125.0"}};
  for (const auto& [value, text, debug] : cases) {
    EXPECT_EQ(number_text(value), text);
    EXPECT_EQ(debug_number(value), debug);
  }
}

TEST(PlayerText, DebugStringsTrimmingAndSecrets) {
  EXPECT_EQ(debug_string("a\"b\\c\n\x01"), R"("a\"b\\c\n\u{1}")");
  EXPECT_EQ(trim_end_white_space("text \t\n"), "text");
  // Unicode blanks count as white space (no-break space U+00A0, ideographic space U+3000), but a
  // multibyte letter such as é stays whole.
  EXPECT_EQ(trim_end_white_space("x\u00A0\u3000"), "x");
  EXPECT_EQ(trim_end_white_space("\u00e9"), "\u00e9");
  EXPECT_EQ(trim_end_white_space(" \n"), "");
  // Values of headers= and token= are masked up to the next & or space and url= is kept; a closing
  // quote also ends a value, and names that merely end in token or headers are left alone.
  EXPECT_EQ(redact_secrets("open http://127.0.0.1:5/proxy/stream?url=a%2Fb&headers=%7B%22C%22%7D&token=s3cr3t failed"),
            "open http://127.0.0.1:5/proxy/stream?url=a%2Fb&headers=***&token=*** failed");
  EXPECT_EQ(redact_secrets("'http://h/p?token=abc'"), "'http://h/p?token=***'");
  EXPECT_EQ(redact_secrets("mytoken=1 and xheaders=2"), "mytoken=1 and xheaders=2");
}

TEST(PlayerEvents, TrackListsAreSentWithSortedKeys) {
  // Keys are sorted at every depth, including objects nested inside array items; text that is not
  // JSON yields nothing.
  auto v = parse_sorted_json(R"([{"type":"video","id":1,"demux-w":160,"a":{"z":1,"b":2}}])");
  ASSERT_TRUE(v);
  EXPECT_EQ(json::dump(*v), R"([{"a":{"b":2,"z":1},"demux-w":160,"id":1,"type":"video"}])");
  EXPECT_FALSE(parse_sorted_json("not json"));
}

TEST(PlayerEvents, TheLogRingKeepsTheLastHundredLinesWithoutTrailingSpaceOrSecrets) {
  PlayerState state;
  for (int i = 0; i < 101; ++i) record_log_line(state, "warn", "ffmpeg", "line " + std::to_string(i) + "\n");
  ASSERT_EQ(state.recent_logs.size(), 100u);
  EXPECT_EQ(state.recent_logs.front(), "[warn] ffmpeg: line 1");
  EXPECT_EQ(state.recent_logs.back(), "[warn] ffmpeg: line 100");
  // Secrets are masked before the line enters the ring.
  record_log_line(state, "error", "stream", "http://127.0.0.1:1/proxy/stream?url=u&token=tok: 403");
  EXPECT_EQ(state.recent_logs.back(), "[error] stream: http://127.0.0.1:1/proxy/stream?url=u&token=***: 403");
}

// ---- player_load's address and options ----

TEST(PlayerLoad, HlsLinksGoThroughTheProxyWithTheirHeaders) {
  ProxyState proxy;
  proxy.port = 52000;
  proxy.token = "tok";
  LoadRequest r;
  r.url = "x/a b.m3u8";
  r.headers = std::map<std::string, std::string>{{"Referer", "r"}};
  EXPECT_EQ(player_address(r, proxy),
            "http://127.0.0.1:52000/proxy/stream?url=x%2Fa%20b.m3u8&headers=%7B%22Referer%22%3A%22r%22%7D&token=tok");
  // With headers reset, and again with an empty map, the URL still carries an empty object %7B%7D;
  // é is sent as its UTF-8 bytes %C3%A9.
  r.url = "https://h/\u00e9.m3u8";
  r.headers.reset();
  EXPECT_EQ(player_address(r, proxy),
            "http://127.0.0.1:52000/proxy/stream?url=https%3A%2F%2Fh%2F%C3%A9.m3u8&headers=%7B%7D&token=tok");
  r.headers = std::map<std::string, std::string>{};
  EXPECT_EQ(player_address(r, proxy),
            "http://127.0.0.1:52000/proxy/stream?url=https%3A%2F%2Fh%2F%C3%A9.m3u8&headers=%7B%7D&token=tok");
  // The HLS check is case-sensitive, so .M3U8 in capitals is not proxied and the URL comes back
  // unchanged.
  r.url = "https://h/VIDEO.M3U8";
  EXPECT_EQ(player_address(r, proxy), "https://h/VIDEO.M3U8");
  // Other links reach the player serialised; a local file stays as it is.
  r.url = "https://H/a b/\u00e9.mp4";
  // The URL is parsed and serialised: the host is lowercased, and the space and é in the path are
  // percent-encoded.
  EXPECT_EQ(player_address(r, proxy), "https://h/a%20b/%C3%A9.mp4");
  EXPECT_EQ(player_source_text("/home/u/Videos/a b.mkv"), "/home/u/Videos/a b.mkv");
  EXPECT_EQ(player_source_text("http://h/sub title.vtt"), "http://h/sub%20title.vtt");

  // Lowercase m3u8 anywhere in the path or query marks an HLS link, even as a query key or a bare
  // path segment.
  const std::vector<std::pair<std::string, bool>> links = {
      {"https://h/a.m3u8?x=1", true}, {"https://h/m3u8/a", true}, {"https://h/a?m3u8=1", true},
      {"https://h/a.mp4", false},      {"https://h/A.M3U8", false}, {"https://h/m3u8", true}};
  for (const auto& [url, hls] : links) EXPECT_EQ(is_hls_link(url), hls) << url;
}

TEST(PlayerLoad, PerLoadOptions) {
  struct Case {
    std::optional<double> start_time;
    std::string start;
  };
  // The cases put the cut at 2 seconds: none, -1 and 2.0 give "none", while 2.001 already gives
  // "2.00" and longer times are written with two decimals.
  for (const auto& c : std::vector<Case>{{std::nullopt, "none"}, {2.0, "none"}, {2.001, "2.00"}, {125, "125.00"},
                                         {2.5, "2.50"}, {-1, "none"}}) {
    LoadRequest r;
    r.start_time = c.start_time;
    EXPECT_EQ(load_options(r).start, c.start);
  }

  LoadRequest none;
  LoadOptions o = load_options(none);
  // Without headers or a title, every optional field stays empty.
  EXPECT_FALSE(o.user_agent || o.referrer || o.header_fields || o.title);

  LoadRequest both;
  // With both spellings present, User-Agent's value A wins, and lowercase referer supplies the
  // referrer; headers taken for these roles do not appear in header_fields.
  both.headers = std::map<std::string, std::string>{{"User-Agent", "A"}, {"user-agent", "B"}, {"referer", "R"}};
  o = load_options(both);
  EXPECT_EQ(o.user_agent, "A");
  EXPECT_EQ(o.referrer, "R");
  EXPECT_FALSE(o.header_fields);

  LoadRequest capitals;
  capitals.title = "T";
  // USER-AGENT in capitals is neither taken as the user agent nor kept as a field; the other
  // headers become "Name: value" lines in map order.
  capitals.headers = std::map<std::string, std::string>{{"USER-AGENT", "U"}, {"Origin", "o"}, {"X-Custom", "1,2"}};
  o = load_options(capitals);
  EXPECT_FALSE(o.user_agent);
  EXPECT_EQ(o.header_fields, (std::vector<std::string>{"Origin: o", "X-Custom: 1,2"}));
  EXPECT_EQ(o.title, "T");

  // A line break or another control character would split the player's request header: that
  // entry is dropped, and the next rule in line applies as if it were absent.
  LoadRequest broken;
  broken.headers = std::map<std::string, std::string>{{"User-Agent", "A\r\nX-Injected: 1"},
                                                      {"Referer", "r\nX-Injected: 1"},
                                                      {"referer", "r2"},
                                                      {"X-Broken", "a\rb"},
                                                      {"X-Tab", "a\tb"},
                                                      {"Bad Name", "v"},
                                                      {"Origin", "o"}};
  o = load_options(broken);
  // The only user-agent entry was dropped, so no user agent is set; X-Broken and "Bad Name"
  // disappear, while X-Tab keeps its tab.
  EXPECT_FALSE(o.user_agent);
  EXPECT_EQ(o.referrer, "r2");
  EXPECT_EQ(o.header_fields, (std::vector<std::string>{"Origin: o", "X-Tab: a\tb"}));
}

// "loadfile" goes to libmpv by named arguments: from 0.38 an index stands before the options,
// so an options map given by position would be read as that index and the load refused.
TEST(PlayerLoad, LoadfileGoesByNamedArguments) {
  // Without options the object holds only name, url and flags replace; options, when given, form a
  // nested object keyed by option name.
  EXPECT_EQ(loadfile_command("clip.ts", {}).dump(), R"({"name":"loadfile","url":"clip.ts","flags":"replace"})");
  EXPECT_EQ(loadfile_command("https://h/a b", {{"user-agent", "A"}, {"http-header-fields", "X: 1\\,2"}}).dump(),
            R"({"name":"loadfile","url":"https://h/a b","flags":"replace",)"
            R"("options":{"user-agent":"A","http-header-fields":"X: 1\\,2"}})");
}

// What "loadfile" gives the file alone, and the list text libmpv splits back into the items.
TEST(PlayerLoad, FileOptionsCarryTheSourceIdentity) {
  LoadOptions o;
  // Options with nothing set give an empty map.
  EXPECT_TRUE(file_options(o).empty());
  o.user_agent = "A";
  o.referrer = std::string("R\0x", 3);  // the player cannot take it: left out
  o.header_fields = std::vector<std::string>{"Origin: o", "X-List: 1,2"};
  // The header fields are joined into one http-header-fields value, and the comma inside "1,2" is
  // escaped so libmpv does not split the item there.
  EXPECT_EQ(file_options(o), (FileOptions{{"user-agent", "A"}, {"http-header-fields", "Origin: o,X-List: 1\\,2"}}));

  struct Case {
    std::vector<std::string> items;
    std::optional<std::string> text;
  };
  // Items are joined with commas and no items give no text. An item ending in a backslash would
  // escape the joining comma, so it is moved last, and a second such item is dropped.
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{"A: 1", "B: 2"}, "A: 1,B: 2"},
      {{"A: x\\y"}, "A: x\\y"},                 // a backslash elsewhere stays as it is
      {{"A: x\\", "B: 2"}, "B: 2,A: x\\"},      // ending in a backslash: moved last
      {{"A: x\\", "B: y\\"}, "A: x\\"},         // only one of those can stand last
      {{"A: x\\,y", "B: 2"}, "A: x\\\\,y,B: 2"},  // an item's own "\,": its comma escaped too
  };
  for (const auto& c : cases) EXPECT_EQ(string_list_option_text(c.items), c.text) << ::testing::PrintToString(c.items);
}

TEST(PlayerControls, ValueMappings) {
  // Matching is exact and case-sensitive: only hardware and software map to auto-safe and no;
  // everything else, the empty string included, maps to auto.
  EXPECT_EQ(hwdec_value("hardware"), "auto-safe");
  EXPECT_EQ(hwdec_value("software"), "no");
  for (const char* other : {"Hardware", "auto", "", "SOFTWARE"}) EXPECT_EQ(hwdec_value(other), "auto");
  EXPECT_EQ(render_profile_for("fast", false), RenderProfile::Fast);
  EXPECT_EQ(render_profile_for("high_quality", true), RenderProfile::HighQuality);
  // For auto, the boolean picks the profile, true giving Fast and false HighQuality; an explicit
  // name is used whatever the boolean.
  EXPECT_EQ(render_profile_for("auto", true), RenderProfile::Fast);
  EXPECT_EQ(render_profile_for("auto", false), RenderProfile::HighQuality);
}

// ---- diagnostics ----

TEST(PlayerDiagnostics, TextAndJsonForms) {
  PlayerDiagnostics d;
  d.codec = "h\"264";
  d.width = 1920;
  d.fps = 25;
  d.gpu_video_processing_enabled = true;
  d.recent_logs = {"[warn] a: b", "c"};
  // The text form mimics a debug print of the struct: unset optionals show None and set ones
  // Some(...), strings are quoted with escapes, and fps 25 prints as 25.0.
  EXPECT_EQ(diagnostics_text(d),
            "PlayerDiagnostics { codec: Some(\"h\\\"264\"), codec_profile: None, pixel_format: None, width: Some(1920), "
            "height: None, fps: Some(25.0), hwdec_configured: None, hwdec_current: None, video_output: None, "
            "mpv_version: None, ffmpeg_version: None, uma_detected: false, gpu_video_processing_supported: false, "
            "gpu_video_processing_enabled: true, display_hdr_active: false, recent_logs: [\"[warn] a: b\", \"c\"] }");
  // The JSON keeps the fields in declaration order, writes unset optionals as null and writes fps
  // as 25.0.
  EXPECT_EQ(json::to_string(d),
            R"({"codec":"h\"264","codec_profile":null,"pixel_format":null,"width":1920,"height":null,"fps":25.0,)"
            R"("hwdec_configured":null,"hwdec_current":null,"video_output":null,"mpv_version":null,)"
            R"("ffmpeg_version":null,"uma_detected":false,"gpu_video_processing_supported":false,)"
            R"("gpu_video_processing_enabled":true,"display_hdr_active":false,"recent_logs":["[warn] a: b","c"]})");
  // An empty log list prints as [].
  EXPECT_NE(diagnostics_text(PlayerDiagnostics{}).find("recent_logs: [] }"), std::string::npos);
}

// ---- commands without a player ----

struct RecordedEvents {
  // The emit callback locks this mutex before appending a name.
  std::mutex mutex;
  std::vector<std::string> names;
};

TEST(PlayerWithoutPlayer, EveryCommandButTheTwoReadersOfFlagsAnswersMpvNotInitialized) {
  auto events = std::make_shared<RecordedEvents>();
  PlayerState state;
  state.emit = [events](std::string_view name, const json::Value&) {
    std::lock_guard lock(events->mutex);
    events->names.emplace_back(name);
  };
  ProxyState proxy;
  // With no player in state, each command must throw PlayerCommandError saying "MPV not
  // initialized"; reading diagnostics and setting GPU video processing are checked afterwards,
  // since they need no player.
  const std::vector<std::pair<std::string, std::function<void()>>> commands = {
      {"load", [&] { player_load(state, proxy, LoadRequest{"https://h/a.m3u8", {}, {}, {}}); }},
      {"play", [&] { player_play(state); }},
      {"pause", [&] { player_pause(state); }},
      {"stop", [&] { player_stop(state); }},
      {"seek", [&] { player_seek(state, 1); }},
      {"seek_relative", [&] { player_seek_relative(state, 1); }},
      {"volume", [&] { player_set_volume(state, 1); }},
      {"mute", [&] { player_set_mute(state, true); }},
      {"speed", [&] { player_set_speed(state, 1); }},
      {"panscan", [&] { player_set_panscan(state, 1); }},
      {"subtitle_delay", [&] { player_set_subtitle_delay(state, 1); }},
      {"audio_track", [&] { player_set_audio_track(state, 1); }},
      {"subtitle_track", [&] { player_set_subtitle_track(state, -1); }},
      {"add_subtitle", [&] { player_add_subtitle(state, "a.srt"); }},
      {"tracks", [&] { player_get_tracks(state); }},
      {"languages", [&] { player_set_preferred_languages(state, std::nullopt, std::nullopt); }},
      {"hwdec", [&] { player_set_hwdec(state, "auto"); }},
      {"render_profile", [&] { player_set_render_profile(state, "fast"); }},
  };
  for (const auto& [name, run] : commands) {
    try {
      run();
      ADD_FAILURE() << name << " did not reject";
    } catch (const PlayerCommandError& e) {
      EXPECT_STREQ(e.what(), "MPV not initialized") << name;
    }
  }
  // Neither a load nor a stop took an id or sent an event.
  EXPECT_EQ(state.load_state.counter, 0u);
  EXPECT_TRUE(events->names.empty());

  // Diagnostics work without a player: every field read from the player is null, and recent_logs
  // is an empty array.
  json::Value d = player_get_diagnostics(state);
  for (const char* key : {"codec", "width", "fps", "video_output", "mpv_version"}) EXPECT_TRUE(d[key].is_null()) << key;
  EXPECT_EQ(d["recent_logs"], json::Value::array());
  // The GPU setting is only stored in state, and diagnostics report it back.
  player_set_gpu_video_processing(state, true);
  EXPECT_TRUE(state.gpu_video_processing_enabled);
  EXPECT_EQ(player_get_diagnostics(state)["gpu_video_processing_enabled"], true);
}

}  // namespace
}  // namespace rh::playback
