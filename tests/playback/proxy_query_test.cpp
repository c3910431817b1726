/*
 * Tests the text helpers of the proxy on both sides of a player URL. proxy_stream_url
 * percent-encodes the upstream address and the headers JSON text into a query, and
 * decode_proxy_query takes such a query apart again, reporting a missing or repeated field as an
 * error string. parse_header_map turns the headers text into a name-to-value map, which
 * upstream_headers filters into the request sent to the source. The body text helpers turn a
 * fetched playlist into UTF-8 from its byte order mark, its declared charset or lossy UTF-8.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "playback/proxy_query.hpp"
#include "playback/proxy_relay.hpp"
#include "playback/proxy_text.hpp"
#include "playback/proxy_url.hpp"

namespace rh::playback {
namespace {

// Only ASCII letters, digits and -._~ pass through; every other byte, each UTF-8 byte of é
// included, becomes %XX in uppercase hex.
TEST(ProxyUrl, EncodesEveryByteButUnreservedOnes) {
  EXPECT_EQ(encode_url_component("a/b?c=1&d=\xC3\xA9~"), "a%2Fb%3Fc%3D1%26d%3D%C3%A9~");
  // A space becomes %20 rather than +, and % itself is encoded.
  EXPECT_EQ(encode_url_component("a b+%:"), "a%20b%2B%25%3A");
  EXPECT_EQ(encode_url_component("AZaz09-._~"), "AZaz09-._~");
}

TEST(ProxyUrl, PlayerUrlCarriesHeadersAndToken) {
  const std::vector<std::pair<std::string, std::string>> headers = {{"Referer", "r"}};
  EXPECT_EQ(headers_json_text(headers), R"({"Referer":"r"})");
  EXPECT_EQ(headers_json_text(std::vector<std::pair<std::string, std::string>>{}), "{}");
  EXPECT_EQ(headers_json_text(std::vector<std::pair<std::string, std::string>>{{"X", "a\"b\\c,d"}}),
            R"({"X":"a\"b\\c,d"})");
  // The headers JSON is encoded as one component, so { becomes %7B and " becomes %22; the token
  // comes last.
  EXPECT_EQ(proxy_stream_url(52000, "x/a b.m3u8", headers_json_text(headers), "t0k"),
            "http://127.0.0.1:52000/proxy/stream?url=x%2Fa%20b.m3u8&headers=%7B%22Referer%22%3A%22r%22%7D&token=t0k");
}

TEST(ProxyQuery, DecodesUrlHeadersAndTokens) {
  // Here + decodes to a space, and an unknown field, an empty pair and a bare name are passed over
  // without error.
  auto r = decode_proxy_query("url=http%3A%2F%2Fh%2Fa+b.m3u8&headers=%7B%7D&token=t&other=1&&x");
  ASSERT_TRUE(std::holds_alternative<ProxyStreamQuery>(r.query));
  const auto& q = std::get<ProxyStreamQuery>(r.query);
  EXPECT_EQ(q.url, "http://h/a b.m3u8");
  EXPECT_EQ(q.headers, "{}");
  EXPECT_EQ(r.tokens, std::vector<std::string>{"t"});

  // Without headers= the headers are absent, not empty text, and without token= there are no
  // tokens.
  auto no_headers = decode_proxy_query("url=u");
  EXPECT_EQ(std::get<ProxyStreamQuery>(no_headers.query).headers, std::nullopt);
  EXPECT_TRUE(no_headers.tokens.empty());
}

TEST(ProxyQuery, RejectsMissingAndRepeatedFields) {
  struct Case {
    const char* query;
    const char* message;
  };
  for (const auto& c : std::vector<Case>{
           {"", "missing field `url`"},
           {"headers=%7B%7D", "missing field `url`"},
           {"url=a&url=b", "duplicate field `url`"},
           {"url=a&headers=1&headers=2", "duplicate field `headers`"},
           {"headers=1&headers=2", "duplicate field `headers`"},
           {"u%72l=a&url=b", "duplicate field `url`"},
       }) {
    // A field name is percent-decoded before it is compared, so u%72l counts as url and repeats
    // it.
    auto r = decode_proxy_query(c.query);
    ASSERT_TRUE(std::holds_alternative<std::string>(r.query)) << c.query;
    EXPECT_EQ(std::get<std::string>(r.query), c.message) << c.query;
  }
}

TEST(ProxyQuery, HeaderMapIsAJsonObjectOfStringsOrNothing) {
  auto map = parse_header_map(R"({"Referer":"r","X":"1","X":"2"})");
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map["Referer"], "r");
  EXPECT_EQ(map["X"], "2");  // a repeated name keeps its last value
  // A value that is not a string, a top-level value that is not an object, or text that does not
  // parse gives an empty map, never a partial one.
  for (const char* bad : {R"({"a":1})", "[1]", "not json", "", R"({"a":"b","c":null})", "\"s\""}) {
    EXPECT_TRUE(parse_header_map(bad).empty()) << bad;
  }
  // Text after the object, even after a NUL byte, makes it no headers text.
  EXPECT_TRUE(parse_header_map(std::string("{\"Referer\":\"r\"}\0{\"Cookie\":\"c\"}", 30)).empty());
}

TEST(ProxyQuery, UpstreamHeadersKeepValidMembersAndTheDefaultAgent) {
  const HeaderMap map = {{"Referer", "r"}, {"Bad Name", "v"}, {"X-Line", "a\nb"}, {"X-Tab", "a\tb"},
                         {"X-Comma", "a, b\\c"}, {"X-Del", "a\x7f"}};
  // The range comes first and the default agent second; a member whose name has a space, or whose
  // value has a line feed or DEL, is dropped, while tab, comma and backslash stay.
  const auto headers = upstream_headers(map, std::string("bytes=0-99"));
  ASSERT_GE(headers.size(), 2u);
  EXPECT_EQ(headers[0], (std::pair<std::string, std::string>{"range", "bytes=0-99"}));
  EXPECT_EQ(headers[1], (std::pair<std::string, std::string>{"user-agent", std::string(kDefaultUserAgent)}));
  // The kept members are compared as a map, so their order is not part of the check.
  std::map<std::string, std::string> rest(headers.begin() + 2, headers.end());
  EXPECT_EQ(rest, (std::map<std::string, std::string>{{"Referer", "r"}, {"X-Tab", "a\tb"}, {"X-Comma", "a, b\\c"}}));

  // "User-Agent" or "user-agent" replaces the default; other spellings do not.
  auto own = upstream_headers({{"User-Agent", "X"}}, std::nullopt);
  // With no range there is no range entry, and the source's own agent takes the default's place.
  EXPECT_EQ(own, (std::vector<std::pair<std::string, std::string>>{{"User-Agent", "X"}}));
  auto shouted = upstream_headers({{"USER-AGENT", "X"}}, std::nullopt);
  // The capitalised name is kept beside the default, which still comes first.
  EXPECT_EQ(shouted.size(), 2u);
  EXPECT_EQ(shouted[0].second, kDefaultUserAgent);
}

TEST(ProxyText, DecodesByByteOrderMarkThenCharsetThenUtf8) {
  // The charset parameter is found whatever its case, its quotes are removed and its value is
  // lowercased.
  EXPECT_EQ(charset_of_content_type("application/vnd.apple.mpegurl; Charset=\"ISO-8859-1\""), "iso-8859-1");
  EXPECT_EQ(charset_of_content_type("text/plain"), "");
  EXPECT_EQ(decode_body_text("caf\xE9", "iso-8859-1"), "caf\xC3\xA9");
  EXPECT_EQ(decode_body_text("\x80", "windows-1252"), "\xE2\x82\xAC");
  // Without a known charset the body is read as UTF-8, so a lone 0xE9 becomes U+FFFD.
  EXPECT_EQ(decode_body_text("caf\xE9", ""), "caf\xEF\xBF\xBD");
  EXPECT_EQ(decode_body_text("caf\xE9", "no-such-charset"), "caf\xEF\xBF\xBD");
  // A byte order mark wins over the declared charset and is removed; FF FE gives UTF-16LE and FE
  // FF gives UTF-16BE.
  EXPECT_EQ(decode_body_text("\xEF\xBB\xBF#EXTM3U", "iso-8859-1"), "#EXTM3U");
  EXPECT_EQ(decode_body_text(std::string("\xFF\xFE#\0E\0", 6), ""), "#E");
  EXPECT_EQ(decode_body_text(std::string("\xFE\xFF\0#\0E", 6), ""), "#E");
  EXPECT_EQ(utf8_lossy("a\xC3"), "a\xEF\xBF\xBD");
}

// Each ill-formed sequence becomes one U+FFFD wherever it stands; valid text around it is kept.
TEST(ProxyText, ReplacesEachIllFormedSequenceAndKeepsTheRest) {
  const std::string r = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC"},
      {"\xFF" "a\xFE" "b", r + "a" + r + "b"},
      {"a\xE2\x82" "b", "a" + r + "b"},                // a sequence cut short, then ASCII
      {"\xED\xA0\x80", r + r + r},                  // an encoded surrogate
      {"\xC0\xAF", r + r},                          // an overlong form
      {"x\xC3\xA9\x80" "y", "x\xC3\xA9" + r + "y"},   // a stray continuation after a character
      {"\xF0\x9F\x8E", r},                          // cut short at the end
  };
  // A cut-short but valid prefix becomes one U+FFFD, while each byte of a surrogate or an overlong
  // form, which can never start valid text, becomes its own.
  for (const auto& [in, want] : cases) EXPECT_EQ(utf8_lossy(in), want) << in;
}

}  // namespace
}  // namespace rh::playback
