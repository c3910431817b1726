// The outside lookups: skip times, title suggestions and subtitle search, against loopback
// stand-ins of the skip-times and metadata services.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "catalogue/skip_times.hpp"
#include "catalogue/subtitle_search.hpp"
#include "catalogue/title_suggestions.hpp"
#include "core/http_client.hpp"
#include "core/json/json.hpp"
#include "support/http_test_server.hpp"

namespace rh::catalogue {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh runtime, a fresh loopback service and an HTTP client built on that
// runtime. Nothing is shared between tests, so routes and recorded requests never leak from one
// test into another.
class LookupTest : public ::testing::Test {
 protected:
  // Lets a test body read a task's result directly. If the task throws, the exception comes out of
  // run, which is what the EXPECT_THROW checks below depend on.
  template <class T>
  T run(Task<T> task) {
    return runtime.block_on(std::move(task));
  }
  // Declared before client, so the runtime is built before the client's initializer uses it and is
  // destroyed after the client.
  Runtime runtime{2, 2};
  // Routes can be set again at any point in a test, and every request the service receives is
  // recorded for the checks that follow.
  test::HttpTestServer service;
  std::shared_ptr<http::Client> client = http::Client::create(runtime);
};

// ---- skip times ----

TEST(SkipTimesAddress, EpisodeLengthIsTheShortestPlainDecimal) {
  // Each pair is a value and the text it must format to. 1e21 must come out as all 22 digits, 1e-7
  // as 0.0000001 with no exponent, and -3.0 as "-3" with no fraction.
  const std::vector<std::pair<double, std::string>> cases = {
      {1420.0, "1420"}, {1420.5, "1420.5"}, {0.25, "0.25"}, {-3.0, "-3"}, {0.1, "0.1"},
      {1e21, "1000000000000000000000"}, {1e-7, "0.0000001"}, {0.0, "0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_episode_length(value), text) << value;
  // The address is the base, then /v2/skip-times/21/1, then the three types in the order op, ed,
  // recap, then episodeLength formatted by the rule above.
  EXPECT_EQ(skip_times_url("https://skip.test", 21, 1, 1420),
            "https://skip.test/v2/skip-times/21/1?types=op&types=ed&types=recap&episodeLength=1420");
}

TEST_F(LookupTest, SkipTimesRepliesAreMappedInTheServiceOrder) {
  struct Case {
    std::string reply;
    std::string expected;  // the answer as JSON text
  };
  // Both interval shapes are read: an object with startTime and endTime, or an array [start, end].
  // Integers become doubles (85 gives 85.0), extra keys such as skipId and statusCode are ignored,
  // and results keep the service's order (ed before op). The top-level array form is accepted too.
  // "found":false gives nothing even when results are present, and missing or null results also
  // give nothing.
  const std::vector<Case> cases = {
      {R"j({"found":true,"results":[{"interval":{"startTime":85,"endTime":175},"skipType":"op"}]})j",
       R"j([{"start":85.0,"end":175.0,"skip_type":"op"}])j"},
      {R"j({"found":true,"results":[{"skipType":"ed","interval":{"startTime":1300.5,"endTime":1390}},)j"
       R"j({"skipType":"op","interval":[10,100],"skipId":"x"}],"statusCode":200})j",
       R"j([{"start":1300.5,"end":1390.0,"skip_type":"ed"},{"start":10.0,"end":100.0,"skip_type":"op"}])j"},
      {R"j([true,[["recap",[0,30]]]])j", R"j([{"start":0.0,"end":30.0,"skip_type":"recap"}])j"},
      {R"j({"found":false,"results":[{"skipType":"op","interval":{"startTime":1,"endTime":2}}]})j", "[]"},
      {R"j({"found":false,"results":[]})j", "[]"},
      {R"j({"found":true})j", "[]"},
      {R"j({"found":true,"results":null})j", "[]"},
  };
  for (const auto& c : cases) {
    // Every case routes the same path with its own reply, and the answer must match that case.
    service.route("/v2/skip-times/21/1", test::respond(200, c.reply, {{"Content-Type", "application/json"}}));
    const auto answer = run(fetch_skip_times(*client, service.url(""), 21, 1, 1420));
    // The answer is compared as JSON text, so the double formatting of start and end is checked as
    // well.
    EXPECT_EQ(json::dump(json::to_value(answer)), c.expected) << c.reply;
  }
  const auto requests = service.requests();
  ASSERT_FALSE(requests.empty());
  // Every case asked for the same address, so checking the first recorded target is enough.
  EXPECT_EQ(requests[0].target, "/v2/skip-times/21/1?types=op&types=ed&types=recap&episodeLength=1420");
}

TEST_F(LookupTest, SkipTimesFailuresRejectOrGiveNothing) {
  // Each of these must throw: a body that is not JSON, a body missing found, a result with no
  // interval, a duplicated found key, and found given as a string.
  for (const char* bad : {"not json", R"j({"results":[]})j", R"j({"found":true,"results":[{"skipType":"op"}]})j",
                          R"j({"found":true,"found":true})j", R"j({"found":"yes"})j"}) {
    service.route("/v2/skip-times/1/2", test::respond(200, bad));
    EXPECT_THROW(run(fetch_skip_times(*client, service.url(""), 1, 2, 60)), std::exception) << bad;
  }
  // A non-2xx status, including a redirect, gives an empty answer instead of throwing, even when
  // the body would parse.
  for (unsigned status : {404u, 500u, 301u}) {
    service.route("/v2/skip-times/1/2", test::respond(status, R"j({"found":true,"results":[]})j"));
    EXPECT_TRUE(run(fetch_skip_times(*client, service.url(""), 1, 2, 60)).empty()) << status;
  }
  // An oversized body and a reply that never ends are failures, not waits or memory.
  service.route("/v2/skip-times/1/3", test::generated(kSkipTimesBodyCap + 1));
  // A body one byte over kSkipTimesBodyCap is refused as an Error.
  EXPECT_THROW(run(fetch_skip_times(*client, service.url(""), 1, 3, 60)), Error);
  service.route("/v2/skip-times/1/4", test::stall_after(5));
  // The handler stops replying partway through, and the 300ms passed as the last argument bounds
  // the wait, which ends in TimeoutError.
  EXPECT_THROW(run(fetch_skip_times(*client, service.url(""), 1, 4, 60, 300ms)), TimeoutError);
  // Nothing listening.
  const std::string gone = service.url("").replace(service.url("").rfind(':') + 1, std::string::npos, "1");
  // The URL built above replaces the port after the last colon with 1, where nothing in the test
  // listens, so the connection fails with an Error.
  EXPECT_THROW(run(fetch_skip_times(*client, gone, 1, 2, 60)), Error);
}

// ---- title suggestions ----

TEST(SuggestionsReply, OnlyFilmAndSeriesTitlesDistinctAndAtMostTen) {
  struct Case {
    std::string body;
    std::vector<std::string> expected;
  };
  std::string twelve = R"j({"results":[)j";
  // Builds twelve movie results T0 to T11. A comma goes only before entries after the first, so
  // the body stays valid JSON.
  for (int i = 0; i < 12; ++i) twelve += (i ? "," : "") + std::string(R"j({"media_type":"movie","title":"T)j") + std::to_string(i) + "\"}";
  twelve += "]}";
  // Only "movie" and "tv" entries count, and the match is case-sensitive. A person entry is
  // dropped, and the same name from a movie and a series is listed once. A movie is read by title
  // only: a null title gives nothing even when a name is present. A series name is trimmed, and
  // one that is whitespace-only or not a string is dropped. Non-object entries are skipped. If
  // results is not an array, the body is a top-level array, or results is missing, the answer is
  // empty. Twelve results are cut to the first ten.
  const std::vector<Case> cases = {
      {R"j({"results":[{"media_type":"person","name":"Alien"},{"media_type":"movie","title":"Alien"},)j"
       R"j({"media_type":"tv","name":"Alien"}]})j",
       {"Alien"}},
      {R"j({"results":[{"media_type":"movie","title":null,"name":"N"}]})j", {}},
      {R"j({"results":[{"media_type":"tv","name":"  Spaced  "}]})j", {"Spaced"}},
      {R"j({"results":[{"media_type":"Movie","title":"Case"},{"media_type":null,"title":"x"},5,"s",)j"
       R"j({"media_type":"tv"},{"media_type":"tv","name":7},{"media_type":"tv","name":" "}]})j",
       {}},
      {R"j({"results":{"media_type":"movie","title":"A"}})j", {}},
      {R"j([{"media_type":"movie","title":"A"}])j", {}},
      {R"j({"page":1})j", {}},
      {twelve, {"T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8", "T9"}},
  };
  for (const auto& c : cases) EXPECT_EQ(suggestions_of(json::parse_loose(c.body)), c.expected) << c.body;
}

TEST_F(LookupTest, SuggestionsAskTheServiceWithTheEncodedQuery) {
  service.route("/3/search/multi", test::respond(200, R"j({"results":[{"media_type":"movie","title":"Star Wars"}]})j"));
  // The query is trimmed before sending, and its inner space is encoded as %20.
  EXPECT_EQ(run(fetch_suggestions(runtime, service.url(""), "KEY", "  star wars ")),
            std::vector<std::string>{"Star Wars"});
  // "é" is one character but two UTF-8 bytes, and it is still sent, while "a" is not.
  EXPECT_TRUE(run(fetch_suggestions(runtime, service.url(""), "KEY", "\u00e9")).empty() == false);
  // Too short: no request.
  for (const char* q : {"a", " b ", "", "\u3000x\u3000"}) EXPECT_TRUE(run(fetch_suggestions(runtime, service.url(""), "KEY", q)).empty()) << q;
  const auto requests = service.requests();
  // Only two requests arrived, so none of the too-short queries reached the service, including one
  // that trims down to "x" once the ideographic spaces are removed.
  ASSERT_EQ(requests.size(), 2u);
  // The parameter order is api_key, query, language, with the language fixed at en-US.
  EXPECT_EQ(requests[0].target, "/3/search/multi?api_key=KEY&query=star%20wars&language=en-US");
  EXPECT_EQ(requests[1].target, "/3/search/multi?api_key=KEY&query=%C3%A9&language=en-US");
}

// Unlike skip times, every suggestion failure gives an empty list instead of throwing.
TEST_F(LookupTest, SuggestionFailuresGiveNothing) {
  const std::string good = R"j({"results":[{"media_type":"movie","title":"A"}]})j";
  struct Case {
    std::string path;
    test::Handler handler;
  };
  std::string huge = R"j({"results":[)j";
  while (huge.size() <= kSuggestionsBodyCap) huge += R"j({"media_type":"movie","title":"A"},)j";
  // The loop above keeps appending until the body is past kSuggestionsBodyCap. This last entry
  // closes the array, so the body is well-formed and is refused only for its size.
  huge += R"j({"media_type":"movie","title":"B"}]})j";
  // The four failures are: a 401 carrying an otherwise good body, an HTML page, a reply that
  // stalls within the 300ms limit, and a body over the cap.
  const std::vector<Case> cases = {
      {"/401", test::respond(401, good)},
      {"/html", test::respond(200, "<html><body>Hi</body></html>")},
      {"/slow", test::stall_after(3, 200)},
      {"/huge", test::respond(200, huge)},
  };
  for (const auto& c : cases) {
    // Each case sits under its own path prefix, and service.url(c.path) makes that prefix the
    // client's base, so one server holds all four cases.
    service.route(c.path + "/3/search/multi", c.handler);
    EXPECT_TRUE(run(fetch_suggestions(runtime, service.url(c.path), "KEY", "alien", 300ms)).empty()) << c.path;
  }
}

// ---- subtitle search ----

TEST(SubtitleSearch, TwoFixedTracksWhateverTheQuery) {
  const std::string expected = json::dump(json::to_value(sample_subtitle_tracks()));
  const std::string url(kSampleSubtitleUrl);
  // Both tracks share the one sample URL. Only the language name and the IETF tag differ, while
  // origin and format are the same for both.
  EXPECT_EQ(expected, "[{\"url\":\"" + url +
                          "\",\"language\":\"English [Auto-matched]\",\"ietf_tag\":\"en-US\",\"origin\":\"ExternalUrl\","
                          "\"format\":\"Vtt\"},{\"url\":\"" + url +
                          "\",\"language\":\"Spanish\",\"ietf_tag\":\"es-ES\",\"origin\":\"ExternalUrl\",\"format\":\"Vtt\"}]");
  // A space becomes %20, a slash %2F and "é" its UTF-8 bytes, while the language is passed through
  // unchanged.
  EXPECT_EQ(subtitle_query_url("https://subs.test", "a b/\u00e9", "pt-BR"),
            "https://subs.test/api/subtitles?query=a%20b%2F%C3%A9&language=pt-BR");
}

}  // namespace
}  // namespace rh::catalogue
