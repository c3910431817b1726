// The rules that need no transfer: ids, file names and paths, stored headers, request headers,
// retry delays, playlist reading and the side file.

#include <gtest/gtest.h>

#include <fstream>

#include "downloads/download_paths.hpp"
#include "downloads/download_request.hpp"
#include "downloads/download_task.hpp"
#include "downloads/hls_download.hpp"
#include "downloads/hls_playlist.hpp"
#include "downloads/http_fetch.hpp"
#include "support/shell_child_process.hpp"

namespace rh::downloads {
namespace {

// Builds a movie request with only the four fields every test needs; each test then overwrites
// what it checks, so unset optionals like season and episode keep their defaults.
DownloadRequest movie(std::string title, std::string url = "http://h/v.mp4") {
  DownloadRequest r;
  r.parent_id = "tt01";
  r.url = std::move(url);
  r.media_title = std::move(title);
  r.tv_type = "Movie";
  return r;
}

TEST(DownloadRules, IdsAndSanitisedNames) {
  DownloadRequest r = movie("x");
  r.parent_id = " a:b ";
  // The id is parent_id trimmed and sanitised (" a:b " gives "a_b"), then "_s" plus the season and
  // "_e_" plus the episode, each 0 when not set.
  EXPECT_EQ(download_id(r), "a_b_s0_e_0");
  r.season_num = 2;
  r.episode_num = -1;
  // A negative episode number is written as it is, sign included.
  EXPECT_EQ(download_id(r), "a_b_s2_e_-1");
  r.id = "";
  EXPECT_EQ(download_id(r), "");  // a given id is used unchanged, even empty

  EXPECT_EQ(sanitize_file_name(R"( A"*/:<>?\|B )"), "A_________B");
  // Trimming also covers Unicode spaces (ideographic, no-break, em) and the newline, while the
  // inner space and the accented letter stay.
  EXPECT_EQ(sanitize_file_name("\u3000\u00a0Caf\u00e9 Noir\u2003\n"), "Caf\u00e9 Noir");
  // A name of spaces only sanitises to the empty string.
  EXPECT_EQ(sanitize_file_name("   "), "");
}

// The cases trace the layout: "TVSERIES", "anime", "Anime" and "AsianDrama" go under Series; "TV
// Series" goes under Movies; "Cartoon" goes under Series only when it has an episode number.
// Series default to season 1 and episode 1, pad numbers to two digits (S10E123 stays wide) and
// name an episode "Episode N" unless an episode title is given.
TEST(DownloadRules, OutputPaths) {
  const std::filesystem::path root = "/d";
  struct Case {
    std::string tv_type;
    std::optional<std::string> episode_title;
    std::optional<int> season, episode;
    std::string url;
    std::string title;
    std::string expected;
  };
  // The extension comes from the address ("a.webm?x=.mkv" gives .mkv); an m3u8 address or one with
  // no extension gives .mp4.
  const std::vector<Case> cases = {
      {"Movie", {}, {}, {}, "http://h/a.mkv", "A: B?", "/d/Movies/A_ B_/A_ B_.mkv"},
      {"Cartoon", {}, {}, {}, "http://h/a.webm?x=.mkv", "T", "/d/Movies/T/T.mkv"},
      {"Cartoon", {}, {}, 3, "http://h/a.webm", "T", "/d/Series/T/Season 1/T - S01E03 - Episode 3.webm"},
      {"TVSERIES", {}, {}, {}, "http://h/master.m3u8", "T", "/d/Series/T/Season 1/T - S01E01 - Episode 1.mp4"},
      {"TV Series", {}, {}, {}, "http://h/v", "T", "/d/Movies/T/T.mp4"},
      {"anime", std::string(""), 0, 7, "http://h/v", "T", "/d/Series/T/Season 0/T - S00E07 - .mp4"},
      {"AsianDrama", std::string("Pilot / One"), 10, 123, "http://h/v", "T",
       "/d/Series/T/Season 10/T - S10E123 - Pilot _ One.mp4"},
      {"Anime", {}, 1, -1, "http://h/v", "T", "/d/Series/T/Season 1/T - S01E-1 - Episode -1.mp4"},
  };
  for (const auto& c : cases) {
    DownloadRequest r = movie(c.title, c.url);
    r.tv_type = c.tv_type;
    r.episode_title = c.episode_title;
    r.season_num = c.season;
    r.episode_num = c.episode;
    EXPECT_EQ(output_path(r, root).string(), c.expected) << c.tv_type << " " << c.url;
  }
  // The " (n)" is inserted before the extension, and the partial and side paths append their
  // suffix to the whole file name.
  EXPECT_EQ(numbered_path("/d/Movies/T/T.mp4", 2).string(), "/d/Movies/T/T (2).mp4");
  EXPECT_EQ(partial_path("/d/x.mp4").string(), "/d/x.mp4.part");
  EXPECT_EQ(side_file_path("/d/x.mp4").string(), "/d/x.mp4.hls_idx");
}

TEST(DownloadRules, StoredHeaders) {
  EXPECT_EQ(headers_to_json({}), "{}");
  EXPECT_EQ(headers_to_json({{"Referer", "http://a/\"q\""}, {"X-N", "1"}}), R"({"Referer":"http://a/\"q\"","X-N":"1"})");
  EXPECT_EQ(headers_from_json(R"({"A":"1"})"), (HeaderMap{{"A", "1"}}));
  // headers_from_json returns an empty optional for a non-string value, a JSON array and text that
  // is not JSON.
  EXPECT_FALSE(headers_from_json(R"({"A":1})"));
  EXPECT_FALSE(headers_from_json("[]"));
  EXPECT_FALSE(headers_from_json("not json"));
}

TEST(DownloadRules, RequestHeadersLeaveOutInvalidPairs) {
  const HeaderMap given = {{"Referer", "http://site/"}, {"Bad Name", "x"}, {"X-Line", "a\nb"},
                           {"X-Tab", "a\tb"}, {"X-High", "caf\xc3\xa9"}, {"referer", "http://later/"}};
  // Pairs dropped are a name with a space and a value with a newline; a tab and UTF-8 bytes in a
  // value are kept.
  const http::Headers built = build_header_map(given);
  // std::map order: "Bad Name", "Referer", "X-High", "X-Line", "X-Tab", "referer".
  ASSERT_EQ(built.size(), 3u);
  // "referer" comes later in map order than "Referer", so it replaces the earlier entry's name and
  // value in the first slot.
  EXPECT_EQ(built[0].name, "referer");
  EXPECT_EQ(built[0].value, "http://later/");
  EXPECT_EQ(built[1].name, "X-High");
  EXPECT_EQ(built[2].name, "X-Tab");
  // No headers at all yields an empty list, not a failure.
  EXPECT_TRUE(build_header_map(std::nullopt).empty());
}

TEST(DownloadRules, RetryDelays) {
  const DownloadTimings t;
  // The delay doubles from 1 s and is capped at 30 s, so attempt 6 (which would be 32 s) and every
  // later one wait 30 s.
  const std::vector<long> seconds = {1, 2, 4, 8, 16, 30, 30, 30};
  for (unsigned n = 1; n <= 8; ++n) {
    EXPECT_EQ(backoff_delay(n, t), std::chrono::seconds(seconds[n - 1])) << n;
  }
  EXPECT_EQ(format_delay(std::chrono::seconds(30)), "30s");
  // Whole seconds print as "s"; anything under a second prints in milliseconds.
  EXPECT_EQ(format_delay(std::chrono::milliseconds(20)), "20ms");
}

TEST(DownloadRules, MasterPlaylistVariants) {
  const std::string url = "http://h:8080/live/master.m3u8?token=a/b";
  // BANDWIDTH is found after other attributes and ", " and with a leading "+", CRLF line ends are
  // read, and the chosen line resolves against the master playlist's folder with the query
  // dropped.
  EXPECT_EQ(choose_variant("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlow.m3u8\n"
                           "#EXT-X-STREAM-INF:RESOLUTION=1x1, BANDWIDTH=+2400000\r\nhigh.m3u8\r\n"
                           "#EXT-X-STREAM-INF:BANDWIDTH=1200000\nmid.m3u8\n",
                           url),
            "http://h:8080/live/high.m3u8");
  // On equal bandwidth, and in the next case where neither variant gives one, the later variant is
  // returned.
  EXPECT_EQ(choose_variant("#EXT-X-STREAM-INF:BANDWIDTH=5\na.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=5\nb.m3u8\n", url),
            "http://h:8080/live/b.m3u8");
  EXPECT_EQ(choose_variant("#EXT-X-STREAM-INF:X=1\na.m3u8\n#EXT-X-STREAM-INF:CODECS=\"a,b\"\nb.m3u8\n", url),
            "http://h:8080/live/b.m3u8");
  // A variant followed by an empty line or another tag is passed over.
  EXPECT_EQ(choose_variant("#EXT-X-STREAM-INF:BANDWIDTH=9\n\n#EXT-X-STREAM-INF:BANDWIDTH=1\n#X\nc.m3u8\n"
                           "#EXT-X-STREAM-INF:BANDWIDTH=2\nd.m3u8",
                           url),
            "http://h:8080/live/d.m3u8");
  // A variant tag with no address line after it leaves nothing to choose.
  EXPECT_FALSE(choose_variant("#EXT-X-STREAM-INF:BANDWIDTH=9\n", url));
}

// Reads every remaining line and resolves it, checking that count() agrees with how many lines
// next_line gave.
std::vector<std::string> segment_addresses(const std::string& text, std::string_view playlist_url) {
  MediaSegments segments(text, playlist_url);
  std::vector<std::string> out;
  while (auto line = segments.next_line()) out.push_back(segments.address(*line));
  EXPECT_EQ(out.size(), segments.count());
  return out;
}

TEST(DownloadRules, SegmentAddresses) {
  // The blank line is skipped, the padded root-relative line is trimmed, and the full address is
  // kept as it is.
  const std::string text = "#EXTM3U\n#EXTINF:1,\nseg1.ts\n\n  /live/seg2.ts  \n#EXTINF:1,\nhttps://cdn.example/s3.ts?a=1\n";
  const auto segments = segment_addresses(text, "http://h:8080/path/index.m3u8?token=x/y");
  ASSERT_EQ(segments.size(), 3u);
  // The playlist's port stays with root-relative lines, and a "/" in its query is no folder.
  EXPECT_EQ(segments[0], "http://h:8080/path/seg1.ts");
  EXPECT_EQ(segments[1], "http://h:8080/live/seg2.ts");
  EXPECT_EQ(segments[2], "https://cdn.example/s3.ts?a=1");
  // A playlist with tags only gives no segments.
  EXPECT_TRUE(segment_addresses("#EXTM3U\n#EXT-X-ENDLIST\n", "http://h/i.m3u8").empty());
  // Lines as the web writes them come out as the URL standard serialises them.
  EXPECT_EQ(segment_addresses("caf\xC3\xA9 1.ts\n", "http://h/my show/i.m3u8"),
            std::vector<std::string>{"http://h/my%20show/caf%C3%A9%201.ts"});
  // An address that does not parse: the line goes after its folder, to be refused when fetched.
  EXPECT_EQ(segment_addresses("s.ts", "no address/i.m3u8"), std::vector<std::string>{"no address/s.ts"});

  // Resuming passes over the first segments without resolving them.
  MediaSegments resumed("a.ts\n#X\nb.ts\nc.ts", "http://h/i.m3u8");
  // skip counts segment lines only: "a.ts" and "b.ts" are passed, and the "#X" tag between them
  // does not count.
  resumed.skip(2);
  EXPECT_EQ(resumed.next_line(), "c.ts");
  EXPECT_EQ(resumed.next_line(), std::nullopt);
}

// What reaches the HTTP client: the URL standard's serialisation, nothing longer than the bound,
// and a clear text for what cannot be fetched.
TEST(DownloadRules, FetchableAddresses) {
  struct Case {
    std::string input;
    std::string expected;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8080/a b/caf\xC3\xA9.mp4?q=x y", "http://127.0.0.1:8080/a%20b/caf%C3%A9.mp4?q=x%20y"},
      {"  HTTPS://Example.COM/x\"y<z>  ", "https://example.com/x%22y%3Cz%3E"},
      {"http://example.com/a/../b/./c.ts", "http://example.com/b/c.ts"},
      {"http://ex\xC3\xA4mple.com/", "http://xn--exmple-cua.com/"},
      {"http://example.com/" + std::string(kMaxAddressBytes - 19, 'a'), "http://example.com/" + std::string(kMaxAddressBytes - 19, 'a')},
      {"http://example.com/" + std::string(kMaxAddressBytes - 18, 'a'), ""},
      {"relative/path.mp4", ""},
      {"http://exa mple.com/", ""},
  };
  for (const auto& c : cases) {
    if (c.expected.empty()) {
      // A refused address must throw DownloadFailure, with the caller's prefix and a message kept
      // short, since the sixth input is huge.
      try {
        (void)fetchable_address_or_fail(c.input, "Bad: ");
        ADD_FAILURE() << c.input.substr(0, 80) << " was accepted";
      } catch (const DownloadFailure& e) {
        EXPECT_TRUE(std::string_view(e.what()).starts_with("Bad: ")) << e.what();
        EXPECT_LT(std::string_view(e.what()).size(), 400u) << "the message quotes no huge address";
      }
    } else {
      EXPECT_EQ(fetchable_address_or_fail(c.input, "Bad: "), c.expected) << c.input.substr(0, 80);
    }
  }
}

TEST(DownloadRules, StreamsThatCannotBeSavedPlayable) {
  // METHOD=NONE is no encryption, so this playlist is accepted.
  EXPECT_FALSE(unsupported_feature("#EXTM3U\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:1,\na.ts\n"));
  // The comma inside the quoted URI must not cut the attribute list before METHOD is read.
  const auto encrypted = unsupported_feature("#EXT-X-KEY:METHOD=AES-128,URI=\"k,ey\"\na.ts\n");
  ASSERT_TRUE(encrypted);
  EXPECT_NE(encrypted->find("encrypted (METHOD=AES-128)"), std::string::npos) << *encrypted;
  EXPECT_TRUE(unsupported_feature("#EXT-X-BYTERANGE:100@0\na.ts\n"));
  EXPECT_TRUE(unsupported_feature("#EXT-X-MAP:URI=\"init.mp4\"\na.m4s\n"));
}

TEST(DownloadRules, SideFiles) {
  rh::test::TempDir dir;
  const std::filesystem::path final_path = std::filesystem::path(dir.path()) / "x.mp4";
  const auto side = side_file_path(final_path);
  auto put = [&](const std::string& text) { std::ofstream(side, std::ios::binary) << text; };

  EXPECT_FALSE(read_side_file(side));  // missing
  // The format is the next segment index, then an optional byte count, separated by whitespace; a
  // leading space, a "+" and a trailing newline are accepted.
  put("12");
  EXPECT_EQ(read_side_file(side)->next_index, 12u);
  EXPECT_FALSE(read_side_file(side)->bytes);
  put(" +7 4096\n");
  EXPECT_EQ(read_side_file(side)->next_index, 7u);
  EXPECT_EQ(read_side_file(side)->bytes, 4096u);
  // Refused: letters, empty text, a negative index, a non-numeric byte count and a third field.
  for (const char* bad : {"abc", "", "-3", "3 x", "3 4 5"}) {
    put(bad);
    EXPECT_FALSE(read_side_file(side)) << bad;
  }
  write_side_file(final_path, 40, 123456);
  EXPECT_EQ(read_side_file(side)->next_index, 40u);
  EXPECT_EQ(read_side_file(side)->bytes, 123456u);
  // Writing goes through a temporary file, which is gone once write_side_file returns.
  EXPECT_FALSE(std::filesystem::exists(side_file_temp_path(final_path)));
}

}  // namespace
}  // namespace rh::downloads
