/*
 * Checks that an HLS playlist is rewritten line by line so that each plain reference and each
 * URI="..." value points at the local proxy stream URL, resolved against a fixed base. The rewrite
 * helper builds PlaylistLinks from that base, the port, optional headers text and the token, and
 * passes its append as the callback that writes each link. The proxied helper builds expected URLs
 * with proxy_stream_url, so both sides share one encoding. Later cases drive PlaylistRewriter
 * piece by piece, rewritten_length and measure_rewrite, and require them to agree with the whole
 * rewrite and to stop early once past a size limit.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "playback/playlist_links.hpp"
#include "playback/playlist_rewrite.hpp"
#include "playback/proxy_url.hpp"

namespace rh::playback {
namespace {

constexpr std::uint16_t kPort = 52000;
constexpr std::string_view kToken = "tok3n";
const std::string kBase = "https://cdn.example/a/b/index.m3u8";

// Each call builds a fresh PlaylistLinks, and the callback appends the proxied form of each
// reference to the output being built.
std::string rewrite(std::string_view text, std::optional<std::string> headers_text = std::nullopt) {
  const PlaylistLinks links(url::parse(kBase), kPort, headers_text, kToken);
  return rewrite_playlist(text, [&](std::string& out, std::string_view ref) { links.append(out, ref); });
}

// The proxy URL the rewrite must produce for an absolute target.
std::string proxied(std::string_view target, std::optional<std::string_view> headers_text = std::nullopt) {
  // Expected values come from the same encoder the rewrite uses, so these cases check resolution
  // and line handling rather than escaping by hand.
  return proxy_stream_url(kPort, target, headers_text, kToken);
}

struct LineCase {
  std::string name;
  std::string input;
  std::string expected;  // without the final line feed
};

TEST(PlaylistRewrite, EachKindOfLine) {
  // Each input is one line without an ending, and the output gains a line feed. Lines starting
  // with # keep everything but their non-empty quoted URI values, while other lines are trimmed
  // and proxied whole. An unclosed quote leaves the line as it is, but a later quote closes the
  // value, so "a URI=" becomes the reference, with its space encoded as %20.
  const std::vector<LineCase> cases = {
      {"relative segment", "seg1.ts", proxied("https://cdn.example/a/b/seg1.ts")},
      {"root-relative", "/x/seg.ts", proxied("https://cdn.example/x/seg.ts")},
      {"parent directory", "../c/seg.ts", proxied("https://cdn.example/a/c/seg.ts")},
      {"scheme-relative", "//edge.example/p.ts", proxied("https://edge.example/p.ts")},
      {"absolute http", "http://other.example/s.ts?sig=1&x=2", proxied("http://other.example/s.ts?sig=1&x=2")},
      {"relative with query", "seg.ts?st=abc&e=1", proxied("https://cdn.example/a/b/seg.ts?st=abc&e=1")},
      {"query only", "?v=2", proxied("https://cdn.example/a/b/index.m3u8?v=2")},
      {"plain tag", "#EXTINF:10.0,", "#EXTINF:10.0,"},
      {"tag without URI", "#EXT-X-STREAM-INF:BANDWIDTH=1280000,RESOLUTION=1280x720",
       "#EXT-X-STREAM-INF:BANDWIDTH=1280000,RESOLUTION=1280x720"},
      {"key", "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\",IV=0x1",
       "#EXT-X-KEY:METHOD=AES-128,URI=\"" + proxied("https://cdn.example/a/b/key.bin") + "\",IV=0x1"},
      {"map", "#EXT-X-MAP:URI=\"/init.mp4\",BYTERANGE=\"720@0\"",
       "#EXT-X-MAP:URI=\"" + proxied("https://cdn.example/init.mp4") + "\",BYTERANGE=\"720@0\""},
      {"media", "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",URI=\"audio/en.m3u8\"",
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",URI=\"" + proxied("https://cdn.example/a/b/audio/en.m3u8") + "\""},
      {"i-frame", "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=86000,URI=\"https://x.example/if.m3u8\"",
       "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=86000,URI=\"" + proxied("https://x.example/if.m3u8") + "\""},
      {"empty URI stays", "#EXT-X-MEDIA:TYPE=SUBTITLES,URI=\"\"", "#EXT-X-MEDIA:TYPE=SUBTITLES,URI=\"\""},
      {"two URIs", "#X:URI=\"a.key\",OTHER-URI=\"b.key\"",
       "#X:URI=\"" + proxied("https://cdn.example/a/b/a.key") + "\",OTHER-URI=\"" +
           proxied("https://cdn.example/a/b/b.key") + "\""},
      {"empty then filled", "#X:URI=\"\"URI=\"k\"", "#X:URI=\"\"URI=\"" + proxied("https://cdn.example/a/b/k") + "\""},
      {"unclosed URI stays", "#EXT-X-KEY:URI=\"key.bin", "#EXT-X-KEY:URI=\"key.bin"},
      {"unclosed value runs to the next quote", "#X:URI=\"a URI=\"b",
       "#X:URI=\"" + proxied("https://cdn.example/a/b/a%20URI=") + "\"b"},
      {"indented, with CR", " \t seg2.ts \r", proxied("https://cdn.example/a/b/seg2.ts")},
      {"Unicode blanks trimmed", "\xC2\xA0seg3.ts\xE3\x80\x80", proxied("https://cdn.example/a/b/seg3.ts")},
      {"blank line", "   \r", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rewrite(c.input), c.expected + "\n") << c.name;
  }
}

TEST(PlaylistRewrite, WholePlaylistKeepsOneLinePerLineWithLineFeedEnds) {
  // CRLF and LF endings both become LF, leading blanks go from tag and segment lines, blank lines
  // stay blank, and the last line gains an ending.
  const std::string input =
      "#EXTM3U\r\n"
      "#EXT-X-VERSION:3\r\n"
      "\r\n"
      "  #EXTINF:4.0,\r\n"
      "  seg0.ts\r\n"
      "\n"
      "#EXT-X-ENDLIST";
  const std::string expected = "#EXTM3U\n#EXT-X-VERSION:3\n\n#EXTINF:4.0,\n" +
                               proxied("https://cdn.example/a/b/seg0.ts") + "\n\n#EXT-X-ENDLIST\n";
  EXPECT_EQ(rewrite(input), expected);
  // Empty input yields empty output, not a lone line feed.
  EXPECT_EQ(rewrite(""), "");
  EXPECT_EQ(rewrite("\n"), "\n");
  EXPECT_EQ(rewrite("a.ts\n\n"), proxied("https://cdn.example/a/b/a.ts") + "\n\n");
}

TEST(PlaylistRewrite, CarriageReturnsAloneMakeOneLine) {
  // Only its URI attributes are rewritten, since the single line begins with "#".
  const std::string input = "#EXTM3U\r#EXT-X-KEY:URI=\"k.bin\"\rseg.ts\r";
  // A lone CR does not end a line, so the inner CRs stay in the output; only the last one is
  // trimmed as a trailing blank and replaced by a line feed.
  EXPECT_EQ(rewrite(input),
            "#EXTM3U\r#EXT-X-KEY:URI=\"" + proxied("https://cdn.example/a/b/k.bin") + "\"\rseg.ts\n");
}

TEST(PlaylistRewrite, LinksCarryTheHeadersTextUnchanged) {
  const std::string headers = R"({"Referer":"https://site.example/"})";
  // The headers text is not parsed: it is percent-encoded into the headers parameter exactly as
  // given.
  EXPECT_EQ(rewrite("seg.ts", headers), proxied("https://cdn.example/a/b/seg.ts", headers) + "\n");
  // Text that is not a JSON object is carried all the same.
  EXPECT_EQ(rewrite("seg.ts", std::string("[1,2]")), proxied("https://cdn.example/a/b/seg.ts", "[1,2]") + "\n");
  EXPECT_NE(rewrite("seg.ts", headers).find("&headers=%7B%22Referer%22%3A%22https%3A%2F%2Fsite.example%2F%22%7D&token=tok3n"),
            std::string::npos);
}

TEST(PlaylistRewrite, UnresolvableReferenceIsCarriedAsWritten) {
  EXPECT_EQ(rewrite("http://"), proxy_stream_prefix(kPort) + "http%3A%2F%2F" + proxy_stream_suffix(std::nullopt, kToken) + "\n");
}

TEST(PlaylistRewrite, VeryLongLinesAreScannedWithoutTrouble) {
  // Lines of 100,000 characters, 20,000 empty URI values and an unclosed quote followed by 100,000
  // characters must all come out rewritten or unchanged as in the short cases.
  const std::string long_name(100'000, 'a');
  EXPECT_EQ(rewrite(long_name + ".ts"), proxied("https://cdn.example/a/b/" + long_name + ".ts") + "\n");

  const std::string long_tag = "#EXT-X-KEY:METHOD=AES-128,URI=\"" + long_name + "\",IV=0x1";
  EXPECT_EQ(rewrite(long_tag),
            "#EXT-X-KEY:METHOD=AES-128,URI=\"" + proxied("https://cdn.example/a/b/" + long_name) + "\",IV=0x1\n");

  std::string many_empty = "#X:";
  for (int i = 0; i < 20'000; ++i) many_empty += "URI=\"\"";
  EXPECT_EQ(rewrite(many_empty), many_empty + "\n");

  const std::string unclosed = "#X:URI=\"" + std::string(100'000, 'q');
  EXPECT_EQ(rewrite(unclosed), unclosed + "\n");
}

// The proxy sends a rewrite a piece at a time after measuring it: the pieces, the measure and
// the whole rewrite must agree, and a rewrite past its limit must stop early instead of being
// built and then thrown away.
TEST(PlaylistRewrite, PiecesAndLengthAgreeWithTheWholeRewrite) {
  const PlaylistLinks links(url::parse(kBase), kPort, std::string(R"({"Referer":"r"})"), kToken);
  const AppendLink append = [&](std::string& out, std::string_view ref) { links.append(out, ref); };
  std::string input = "#EXTM3U\r\n#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\"\n\n";
  for (int i = 0; i < 500; ++i) input += "#EXTINF:4,\n  seg" + std::to_string(i) + ".ts\r\n";
  input += "#EXT-X-ENDLIST";
  const std::string whole = rewrite_playlist(input, append);

  // Piece sizes of 1 byte, 700 bytes and 64 KiB; every piece must end in a line feed, so even a
  // size of 1 yields a whole line per call.
  for (std::size_t piece : {std::size_t{1}, std::size_t{700}, std::size_t{64 * 1024}}) {
    PlaylistRewriter rewriter(input, append);
    std::string joined, out;
    while (rewriter.next(out, piece)) {
      EXPECT_EQ(out.back(), '\n') << "pieces end with whole lines";
      joined += out;
      out.clear();
    }
    EXPECT_EQ(joined, whole) << piece;
    EXPECT_FALSE(rewriter.over_limit());
  }
  // The length comes back when it fits the limit and nothing when the limit is one byte short;
  // empty input measures 0 against a limit of 0.
  EXPECT_EQ(rewritten_length(input, append, whole.size()), whole.size());
  EXPECT_EQ(rewritten_length(input, append, whole.size() - 1), std::nullopt);
  EXPECT_EQ(rewritten_length("", append, 0), 0u);

  // Measured in one pass holding the first bytes; the rest resumes where the held part ends.
  for (std::size_t hold : {std::size_t{0}, std::size_t{1}, std::size_t{700}, whole.size() - 1, whole.size(),
                           std::numeric_limits<std::size_t>::max()}) {
    SCOPED_TRACE(hold);
    auto measured = measure_rewrite(input, append, whole.size(), hold);
    ASSERT_TRUE(measured);
    EXPECT_EQ(measured->length, whole.size());
    EXPECT_GE(measured->held.size(), std::min(hold, whole.size()));
    EXPECT_EQ(measured->rest.has_value(), measured->held.size() < whole.size());
    std::string joined = measured->held, piece;
    while (measured->rest && measured->rest->next(piece, 4096)) {
      joined += piece;
      piece.clear();
    }
    EXPECT_EQ(joined, whole);
    // A limit one byte short fails whatever the hold size.
    EXPECT_FALSE(measure_rewrite(input, append, whole.size() - 1, hold));
  }
}

TEST(PlaylistRewrite, ARewritePastItsLimitStopsWithinALine) {
  // One tag line of 100,000 URI attributes against a 64 KiB base: tens of GB if built whole.
  const PlaylistLinks links(url::parse("https://cdn.example/" + std::string(64 * 1024, 'p') + "/i.m3u8"), kPort,
                            std::nullopt, kToken);
  // Counts the callback's calls to show the measure stops early instead of writing every link.
  std::size_t links_written = 0;
  const AppendLink append = [&](std::string& out, std::string_view ref) {
    ++links_written;
    links.append(out, ref);
  };
  std::string line = "#X:";
  for (int i = 0; i < 100'000; ++i) line += "URI=\"k\",";
  // With a 1 MiB limit and each link longer than 64 KiB, no more than 1048576 / 65536 + 1 = 17
  // links may be written.
  constexpr std::uint64_t kLimit = 1 << 20;
  EXPECT_EQ(rewritten_length(line, append, kLimit), std::nullopt);
  EXPECT_LE(links_written, kLimit / (64 * 1024) + 1);  // each link is longer than 64 KiB

  PlaylistRewriter rewriter(line, append, kLimit);
  std::string out;
  // A call with no piece size still returns true with what it built before crossing the limit, and
  // it sets over_limit. That output must stay within 256 KiB past the limit, and any later call
  // yields nothing.
  EXPECT_TRUE(rewriter.next(out, std::string::npos));
  EXPECT_TRUE(rewriter.over_limit());
  EXPECT_LT(out.size(), kLimit + 256 * 1024);
  EXPECT_FALSE(rewriter.next(out, 1));
}

}  // namespace
}  // namespace rh::playback
