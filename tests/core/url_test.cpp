#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/url.hpp"

namespace rh::url {
namespace {

struct Case {
  std::string_view input;
  std::string_view expected;
};

// Outside URLs as pasted or scraped, and what they read as.
TEST(Url, ParsesOutsideUrlsTheWayABrowserDoes) {
  const std::vector<Case> cases = {
      {"https://example.com/a b/c d.m3u8", "https://example.com/a%20b/c%20d.m3u8"},
      {"  https://example.com/x \r\n", "https://example.com/x"},
      {"https://exa\tmple.com/pa\nth", "https://example.com/path"},
      {"HTTPS://Example.COM", "https://example.com/"},
      {"https://example.com/Ünï?q=é#ß", "https://example.com/%C3%9Cn%C3%AF?q=%C3%A9#%C3%9F"},
      {"https://bücher.example/x", "https://xn--bcher-kva.example/x"},
      {"http:\\\\example.com\\a\\b.m3u8", "http://example.com/a/b.m3u8"},
      {"https://example.com\\a\\b?x=\\y#\\z", "https://example.com/a/b?x=\\y#\\z"},
      {"http:example.com", "http://example.com/"},
      {"http:///example.com/x", "http://example.com/x"},
      {"https://example.com:443/x", "https://example.com/x"},
      {"http://example.com:80/x", "http://example.com/x"},
      {"http://example.com:0080/x", "http://example.com/x"},
      {"http://example.com:8080/x", "http://example.com:8080/x"},
      {"http://example.com:/x", "http://example.com/x"},
      {"https://example.com/a/./b/../c", "https://example.com/a/c"},
      {"https://example.com/100%/x%zz%4", "https://example.com/100%/x%zz%4"},
      {"https://example.com/p?a=1&b=%20#f#g", "https://example.com/p?a=1&b=%20#f#g"},
      {"https://example.com/{x}|^`\"<>[KEY]", "https://example.com/%7Bx%7D|%5E%60%22%3C%3E[KEY]"},
      {"https://user:pa ss@Example.com/", "https://user:pa%20ss@example.com/"},
      {"https://[::1]:8080/x", "https://[::1]:8080/x"},
      {"http://127.0.0.1:45732/health", "http://127.0.0.1:45732/health"},
      {"ftp://files.example.com/a", "ftp://files.example.com/a"},
      {"data:text/plain,a b", "data:text/plain,a b"},
      {"mailto:Someone@Example.com", "mailto:Someone@Example.com"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parse(c.input).text(), c.expected);
  }
}

TEST(Url, ExposesTheParts) {
  Url u = parse("HTTPS://Cdn.Example.com:8443/a/b.m3u8?token=1");
  EXPECT_EQ(u.scheme(), "https");
  EXPECT_EQ(u.host(), "cdn.example.com");
  EXPECT_EQ(u.port(), 8443);
  EXPECT_EQ(u.encoded_path(), "/a/b.m3u8");
  EXPECT_EQ(u.encoded_query(), "token=1");
  EXPECT_TRUE(u.is_http_or_https());
  EXPECT_EQ(parse("https://example.com:443/").port(), std::nullopt);
}

TEST(Url, RejectsTextThatIsNoAbsoluteUrl) {
  const std::vector<std::string_view> bad = {
      "",
      "   ",
      "example.com/x",
      "/relative/path",
      "1http://example.com/",
      "http://",
      "https:",
      "http:///",
      "https://a b.example/",
      "https://a%2Fb.example/",
      "http://example.com:99999/",
      "http://example.com:8x/",
      "http://example.com:1:2/",
      "http://[::1/",
      "http://[not-an-ip]/",
  };
  for (auto text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(parse(text), Error);
  }
  try {
    parse("example.com/x");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Invalid URL \"example.com/x\": it has no scheme");
  }
}

// RFC 3986 section 5.4, read as browsers read it: the only difference is that an http URL
// with an empty path gets "/" ("//g" gives "http://g/").
TEST(Url, JoinsTheStandardReferenceExamples) {
  const std::string base = "http://a/b/c/d;p?q";
  const std::vector<Case> cases = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g/"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      // Abnormal examples.
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http://a/b/c/g"},
  };
  const Url parsed = parse(base);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(join(parsed, c.input), c.expected);
  }
}

// Playlist lines and scraped links against the page they came from.
TEST(Url, JoinsRealWorldReferences) {
  const std::string base = "https://cdn.example.com/a/b/index.m3u8?token=1";
  const std::vector<Case> cases = {
      {"seg1.ts", "https://cdn.example.com/a/b/seg1.ts"},
      {"/x/seg.ts", "https://cdn.example.com/x/seg.ts"},
      {"https://other.example.net/k.bin", "https://other.example.net/k.bin"},
      {"HTTPS://Other.Example.net", "https://other.example.net/"},
      {"//other.example.net/k.bin", "https://other.example.net/k.bin"},
      {"seg 1.ts", "https://cdn.example.com/a/b/seg%201.ts"},
      {"épisode 2.ts", "https://cdn.example.com/a/b/%C3%A9pisode%202.ts"},
      {"..\\c\\seg.ts", "https://cdn.example.com/a/c/seg.ts"},
      {"\\\\other.example.net\\x", "https://other.example.net/x"},
      {"///other.example.net/x", "https://other.example.net/x"},
      {"  seg2.ts\r", "https://cdn.example.com/a/b/seg2.ts"},
      {"1080p:seg.ts", "https://cdn.example.com/a/b/1080p:seg.ts"},
      {"?v=2", "https://cdn.example.com/a/b/index.m3u8?v=2"},
      {"https:/x/y.ts", "https://cdn.example.com/x/y.ts"},
      {"https:y.ts", "https://cdn.example.com/a/b/y.ts"},
      {"http:/x/y.ts", "http://x/y.ts"},
      {"%2e%2E/c/./%2E/seg.ts", "https://cdn.example.com/a/c/seg.ts"},
      {"../%2F../x", "https://cdn.example.com/a/%2F../x"},
      {"http://h.example/x", "http://h.example/x"},
      {"data:application/octet-stream,k", "data:application/octet-stream,k"},
  };
  const Url parsed = parse(base);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(join(parsed, c.input), c.expected);
    EXPECT_EQ(join(base, c.input), c.expected);
  }
}

// The table tests/core/url_cases.mjs made with node's URL class: every input alone or against
// a base, and its href (null where no URL results).
TEST(Url, AgreesWithABrowsersUrlClass) {
  std::ifstream file(std::string(RH_SOURCE_DIR) + "/tests/fixtures/url_cases.json");
  ASSERT_TRUE(file.good());
  const auto cases = nlohmann::json::parse(file);
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const std::string input = c.at("input");
    const bool alone = c.at("base").is_null();
    SCOPED_TRACE((alone ? "" : c.at("base").get<std::string>() + " + ") + input);
    std::optional<std::string> got;
    try {
      got = alone ? parse(input).str() : join(c.at("base").get<std::string>(), input);
    } catch (const Error&) {
    }
    if (c.at("href").is_null()) {
      EXPECT_EQ(got, std::nullopt);
    } else {
      EXPECT_EQ(got, c.at("href").get<std::string>());
    }
  }
}

std::string repeated(std::string_view unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

// Long hosts are mapped in runs of labels; the result must be the one of mapping the host
// whole. Each case is given short (one run) and long (hundreds of labels in between).
TEST(Url, LongHostsReadAsTheirShortFormsDo) {
  struct HostCase {
    std::string_view first, filler, last;
    std::optional<std::string_view> first_out, filler_out, last_out;  // none: no URL
  };
  const std::vector<HostCase> cases = {
      {"b\u00FCcher.", "\u00FC.", "example", "xn--bcher-kva.", "xn--tda.", "example"},
      // Full stops of other scripts separate labels too.
      {"b\u00FCcher\u3002", "\u00FC\uFF0E", "example\uFF61", "xn--bcher-kva.", "xn--tda.", "example."},
      {"\u00FC.", "", "", "xn--tda.", "", ""},
      // The bidi rule spans the host: a right-to-left label anywhere makes every label follow it.
      {"\u05D0.", "b.", "a1", "xn--4db.", "b.", "a1"},
      {"\u05D0.", "b.", "1a", {}, {}, {}},
      {"1a.", "b.", "\u05D0", {}, {}, {}},
      {"1a.", "b\u00FC.", "c", "1a.", "xn--b-eha.", "c"},
      // An "xn--" label of a host that is not all ASCII goes through IDNA, which refuses "xn--a".
      {"\u00FC.", "b.", "xn--a", {}, {}, {}},
      {"\u00FC.", "b.", "\u00AD\u200D", {}, {}, {}},
  };
  for (const auto& c : cases) {
    for (int n : {1, 400}) {
      const std::string host = std::string(c.first) + repeated(c.filler, n) + std::string(c.last);
      SCOPED_TRACE(n == 1 ? host : std::string(c.first) + " + " + std::to_string(n) + " x " + std::string(c.filler));
      std::optional<std::string> got;
      try {
        got = parse("https://" + host + "/").str();
      } catch (const Error&) {
      }
      if (!c.first_out) {
        EXPECT_EQ(got, std::nullopt);
      } else {
        EXPECT_EQ(got, "https://" + std::string(*c.first_out) + repeated(*c.filler_out, n) + std::string(*c.last_out) + "/");
      }
    }
  }
}

TEST(Url, JoinFailsWhereNoUrlResults) {
  EXPECT_THROW(join("not a url", "x"), Error);
  EXPECT_THROW(join("https://example.com/a", "http://"), Error);
  EXPECT_THROW(join("https://example.com/a", "//bad host/x"), Error);
  // A base with an opaque path takes only a fragment.
  EXPECT_THROW(join("mailto:x@example.com", "y"), Error);
  EXPECT_THROW(join("mailto:x@example.com", ""), Error);
  EXPECT_EQ(join("mailto:x@example.com", "#f"), "mailto:x@example.com#f");
}

TEST(Url, EncodesEveryByteButUnreservedCharacters) {
  const std::vector<Case> cases = {
      {"a/b?c=1&d=é~", "a%2Fb%3Fc%3D1%26d%3D%C3%A9~"},
      {"x/a b.m3u8", "x%2Fa%20b.m3u8"},
      {"{\"Referer\":\"r\"}", "%7B%22Referer%22%3A%22r%22%7D"},
      {"1+1 100%", "1%2B1%20100%25"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(encode_query_value(c.input), c.expected);
    EXPECT_EQ(encode_path_segment(c.input), c.expected);
    EXPECT_EQ(decode(c.expected), c.input);
  }
}

TEST(Url, EncodedValuesComeBackFromTheQuery) {
  const std::vector<std::string> values = {
      "https://cdn.example.com/a b/index.m3u8?x=1&y=2#f",
      "{\"Referer\":\"https://site.example/\",\"User-Agent\":\"Mozilla/5.0 (X11)\"}",
      "é+ü 100% ☃",
      "",
  };
  for (const auto& v : values) {
    SCOPED_TRACE(v);
    Url u = parse("http://127.0.0.1:5000/proxy/stream?url=" + encode_query_value(v) +
                  "&headers=" + encode_query_value(v));
    EXPECT_EQ(query_param(u, "url"), v);
    EXPECT_EQ(query_param(u, "headers"), v);
  }
}

TEST(Url, AShelfNameBecomesOnePathSegment) {
  Url page = parse("https://anime.example/category/" + encode_path_segment("hindi dub/../x é") +
                   "/page/2/");
  EXPECT_EQ(page.text(), "https://anime.example/category/hindi%20dub%2F..%2Fx%20%C3%A9/page/2/");
}

TEST(Url, DecodesLeniently) {
  const std::vector<Case> cases = {
      {"%41%zz%4", "A%zz%4"},
      {"a+b%2b", "a+b+"},
      {"%C3%A9%c3%a9", "éé"},
      {"%", "%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(decode(c.input), c.expected);
  }
}

TEST(Url, ReadsQueriesAsFormData) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(form_pairs("a=1&&b&c=x+y%2B&a=2&=v&d=1=2"),
            (Pairs{{"a", "1"}, {"b", ""}, {"c", "x y+"}, {"a", "2"}, {"", "v"}, {"d", "1=2"}}));
  EXPECT_EQ(form_pairs("bad=%FF%C3"), (Pairs{{"bad", "\uFFFD\uFFFD"}}));
  EXPECT_EQ(form_pairs(""), Pairs{});

  Url u = parse("https://h.example/p?url=x%2Fy&url=z&e=&my+name=v#url=frag");
  EXPECT_EQ(query_param(u, "url"), "x/y");
  EXPECT_EQ(query_param(u, "e"), "");
  EXPECT_EQ(query_param(u, "my name"), "v");
  EXPECT_EQ(query_param(u, "missing"), std::nullopt);
  EXPECT_EQ(query_param(parse("https://h.example/p#url=x"), "url"), std::nullopt);
}

TEST(Url, TellsHttpAndHttpsFromOtherSchemes) {
  const std::vector<std::pair<std::string_view, bool>> cases = {
      {"https://example.com", true},     {"HTTP://example.com/x", true},
      {" http://example.com", true},     {"http:\\\\example.com", true},
      {"ftp://example.com", false},      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},    {"httpx://example.com", false},
      {"https:", false},                 {"example.com", false},
      {"", false},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(scheme_is_http_or_https(text), expected);
  }
}

}  // namespace
}  // namespace rh::url
