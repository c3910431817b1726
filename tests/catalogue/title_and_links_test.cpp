// load_media and load_links against a stand-in engine: the request bodies, and every failure
// form of the answer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "catalogue/catalogue_fixture.hpp"
#include "catalogue/stream_links.hpp"
#include "catalogue/title_loading.hpp"

namespace rh::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The smallest title body that parses: every list is present and empty. The failure cases drop
// `trailers` from it or append text after it.
const std::string kMinimalTitle =
    R"({"name":"T","url":"u","api_name":"P","tv_type":"Movie","tags":[],"cast":[],"episodes":[],)"
    R"("recommendations":[],"trailers":[],"sync_ids":{}})";

// Carries quality "HD" and an extra field `extra`. The answer shows the quality read as Unknown
// and `extra` gone when the link is written back out.
const std::string kLink =
    R"({"source":"P","name":"Main","url":"https://cdn.example/a.m3u8","referer":"https://p.example/",)"
    R"("quality":"HD","is_m3u8":true,"is_dash":false,"headers":{"X-A":"1"},"extra":{"nested":[1]}})";

class TitleAndLinks : public ::testing::Test {
 protected:
  // The engine lists one provider, P, for every test.
  void SetUp() override { engine.set_providers(provider_list({{"P", "https://p.example"}})); }

  // Returns the exception text, or "(no error)" so a call that unexpectedly succeeds shows up in
  // the comparison rather than as an empty string.
  std::string load_error(std::string provider, std::string url) {
    try {
      runtime.block_on(catalogue::load_media(*setup.registry, std::move(provider), std::move(url)));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no error)";
  }
  std::string links_error(std::string provider, std::string data) {
    try {
      runtime.block_on(catalogue::load_links(*setup.registry, std::move(provider), std::move(data)));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no error)";
  }

  Runtime runtime{2, 1};
  TempDir plugins;
  StandInEngine engine;
  StandInSetup setup{runtime, plugins.path(), engine.port()};
};

// The lowercase "p" is sent as the listed "P". The URL, with its spaces, ü and query, is sent byte
// for byte. Blank lines after the JSON answer are accepted.
TEST_F(TitleAndLinks, LoadSendsTheResolvedNameAndTheUrlUnchanged) {
  engine.on("/load", "P", {200, kMinimalTitle + "\n\n"});
  const auto title = runtime.block_on(catalogue::load_media(*setup.registry, "p", " a b/ü?x=1 "));
  EXPECT_EQ(title.name, "T");
  EXPECT_THAT(engine.bodies("/load"), ::testing::ElementsAre(R"({"provider":"P","url":" a b/ü?x=1 "})"));

  // A name resolution does not change is sent as it is, the empty one included.
  engine.on("/load", "", {200, kMinimalTitle});
  // "" names no listed provider and goes out as "".
  runtime.block_on(catalogue::load_media(*setup.registry, "", "u"));
  EXPECT_EQ(engine.bodies("/load").back(), R"({"provider":"","url":"u"})");
}

// A non-200 answer puts its body into the message as given, empty included. A parse failure adds
// the parser's reason, then ". Raw response: " and the whole body. An empty `expected_end` means
// an exact match.
TEST_F(TitleAndLinks, LoadFailuresCarryTheirCause) {
  const std::string no_trailers = R"({"name":"T","url":"u","api_name":"P","tv_type":"Movie","tags":[],)"
                                  R"("cast":[],"episodes":[],"recommendations":[],"sync_ids":{}})";
  struct Case {
    std::string what;
    StandInReply reply;
    std::string expected_start;
    std::string expected_end;
  };
  const std::vector<Case> cases = {
      {"500, empty body", {500, ""}, "Failed to load media: Engine load error: ", ""},
      {"404, short text", {404, "gone away"}, "Failed to load media: Engine load error: gone away", ""},
      {"not JSON", {200, "<html>oops</html>"}, "Failed to load media: Failed to parse load JSON: ",
       ". Raw response: <html>oops</html>"},
      {"trailing characters", {200, kMinimalTitle + " x"}, "Failed to load media: Failed to parse load JSON: ",
       ". Raw response: " + kMinimalTitle + " x"},
      {"missing trailers", {200, no_trailers}, "Failed to load media: Failed to parse load JSON: missing field `trailers`",
       ". Raw response: " + no_trailers},
  };
  for (const auto& c : cases) {
    // Each case replaces P's reply, so the cases run one after another against the same engine.
    engine.on("/load", "P", c.reply);
    const std::string error = load_error("P", "u");
    if (c.expected_end.empty()) {
      EXPECT_EQ(error, c.expected_start) << c.what;
    } else {
      EXPECT_THAT(error, StartsWith(c.expected_start)) << c.what;
      EXPECT_THAT(error, EndsWith(c.expected_end)) << c.what;
    }
  }
}

// The log has one summary line and one line per link with its index, name, quality, m3u8 flag and
// URL. The request body lists `data` before `provider`.
TEST_F(TitleAndLinks, LinksAreReadLoggedAndAnswered) {
  engine.on("/load_links", "P", {200, "[" + kLink + "]"});
  ::testing::internal::CaptureStdout();
  const auto links = runtime.block_on(catalogue::load_links(*setup.registry, "P", "ep-1"));
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].quality, catalogue::Quality::Unknown);
  EXPECT_EQ(json::to_string(links),
            R"([{"source":"P","name":"Main","url":"https://cdn.example/a.m3u8","referer":"https://p.example/",)"
            R"("quality":"Unknown","is_m3u8":true,"is_dash":false,"headers":{"X-A":"1"}}])");
  EXPECT_THAT(out, HasSubstr("[load_links] Extracted 1 stream links for provider 'P'\n"
                             "[load_links] #0: name='Main', quality=Unknown, is_m3u8=true, "
                             "url='https://cdn.example/a.m3u8'\n"));
  EXPECT_EQ(engine.bodies("/load_links").back(), R"({"data":"ep-1","provider":"P"})");

  // "random" is not listed and is sent unchanged. An empty array padded with spaces gives no links
  // and only the summary line.
  engine.on("/load_links", "random", {200, " [ ] "});
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(runtime.block_on(catalogue::load_links(*setup.registry, "random", "d")).empty());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[load_links] Extracted 0 stream links for provider 'random'\n");
}

TEST_F(TitleAndLinks, LinkFailuresCarryTheirCause) {
  engine.on("/load_links", "P", {500, "oops"});
  EXPECT_EQ(links_error("P", "d"), "Failed to extract links: Engine load_links error: oops");

  const std::string without_headers =
      R"([{"source":"P","name":"Main","url":"u","referer":"r","quality":"Auto","is_m3u8":true,"is_dash":false}])";
  engine.on("/load_links", "P", {200, without_headers});
  // A link without `headers` fails to parse, and the message ends with the raw body.
  const std::string error = links_error("P", "d");
  EXPECT_THAT(error, StartsWith("Failed to extract links: Failed to parse load_links JSON: missing field `headers`"));
  EXPECT_THAT(error, EndsWith(". Raw response: " + without_headers));
}

// Nothing listens on free_port(), so the call fails on connecting. The message must carry the
// operation's prefix and mention neither "Java" nor an engine-reported "Engine load" error.
TEST(TitleAndLinksWithoutEngine, RejectWithTheConnectionFailureNotTheStartFailure) {
  Runtime runtime{2, 1};
  TempDir plugins;
  StandInSetup setup{runtime, plugins.path(), free_port()};
  // Runs the same check once for load_media and once for load_links.
  for (bool links : {false, true}) {
    std::string error;
    try {
      if (links) runtime.block_on(catalogue::load_links(*setup.registry, "P", "d"));
      else runtime.block_on(catalogue::load_media(*setup.registry, "P", "u"));
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_THAT(error, StartsWith(links ? "Failed to extract links: " : "Failed to load media: "));
    EXPECT_THAT(error, ::testing::Not(HasSubstr("Java")));
    EXPECT_THAT(error, ::testing::Not(HasSubstr("Engine load")));
  }
}

}  // namespace
}  // namespace rh::test
