// Title loading, stream links and the three searches against the real engine.jar with the
// sample packages (Sample Java, its failing and hanging providers, and Sample Site).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <signal.h>

#include <functional>
#include <utility>

#include "catalogue/catalogue_fixture.hpp"
#include "extensions/engine_status.hpp"
#include "storage/database.hpp"
#include "catalogue/provider_search.hpp"
#include "catalogue/stream_links.hpp"
#include "catalogue/streaming_search.hpp"
#include "catalogue/title_loading.hpp"
#include "support/recording_host.hpp"

namespace rh::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

// Collects just the display names, in result order, so whole result lists can be compared with
// ElementsAre.
std::vector<std::string> names_of(const std::vector<catalogue::SearchResponse>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.name);
  return out;
}

// Lists the provider of each group in the order the result holds them. A provider with no group is
// absent here, so the list shows which providers contributed items.
std::vector<std::string> group_keys(const catalogue::MultiSearchResult& result) {
  std::vector<std::string> out;
  for (const auto& group : result.grouped) out.push_back(group.provider);
  return out;
}

// Runs `f` and returns the message of any std::exception it throws, or "(no error)" when it
// returns normally. Other throwables are not caught and escape to the test.
template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST_F(CatalogueEngineTest, OpensATitleAndItsLinksUnderAResolvedName) {
  // The provider is named in lower case here, "SAMPLE JAVA" below and "sample-java" for the links.
  // The test expects all three spellings to reach the provider whose api_name is "Sample Java".
  const auto hits = run(catalogue::search_media(*registry, "moon", std::string("sample java")));
  ASSERT_THAT(names_of(hits), ElementsAre("Moonlit Harbour", "Paper Lanterns & Ink"));
  EXPECT_EQ(hits[0].api_name, "Sample Java");

  const auto title = run(catalogue::load_media(*registry, "SAMPLE JAVA", hits[0].url));
  EXPECT_EQ(title.name, "Moonlit Harbour");
  EXPECT_EQ(title.api_name, "Sample Java");
  EXPECT_EQ(title.url, hits[0].url);
  ASSERT_FALSE(title.episodes.empty());
  EXPECT_EQ(title.sync_ids.at("imdb"), "tt0000001");
  EXPECT_EQ(title.coming_soon, false);

  ::testing::internal::CaptureStdout();
  // Stdout is captured around only this call, so the log lines checked below can come only from
  // load_links.
  const auto links = run(catalogue::load_links(*registry, "sample-java", title.episodes[0].data));
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].source, "Sample Java");
  EXPECT_EQ(links[0].headers, (std::map<std::string, std::string>{{"X-Sample", "1"}}));
  EXPECT_THAT(out, HasSubstr("[load_links] Extracted 1 stream links for provider 'Sample Java'\n"));
  // The per-link log line is rebuilt from the returned link itself. Its quality is printed as the
  // enum's name and is_m3u8 as true or false.
  EXPECT_THAT(out, HasSubstr("[load_links] #0: name='" + links[0].name + "', quality=" +
                                 std::string(json::enum_name(links[0].quality)) + ", is_m3u8=" +
                                 (links[0].is_m3u8 ? "true" : "false") + ", url='" + links[0].url + "'\n"));
}

// Each message nests three parts: the command's prefix, the engine call's prefix, then the
// engine's own text. For a name no provider has, that text is "Provider not found: Nope".
TEST_F(CatalogueEngineTest, EngineFailuresBecomeTheCommandsErrors) {
  EXPECT_EQ(error_of([&] { run(catalogue::load_media(*registry, "Nope", "x")); }),
            "Failed to load media: Engine load error: Provider not found: Nope");
  EXPECT_EQ(error_of([&] { run(catalogue::load_media(*registry, "Sample Java Failing", "u")); }),
            "Failed to load media: Engine load error: Sample Java Failing cannot load u");
  EXPECT_EQ(error_of([&] { run(catalogue::load_links(*registry, "Sample Java", "bogus")); }),
            "Failed to extract links: Engine load_links error: Not an episode of Sample Java: bogus");

  ::testing::internal::CaptureStderr();
  // Unlike load_media and load_links, a failing search does not throw. It yields no hits and logs
  // the engine's error to stderr.
  const auto hits = run(catalogue::search_media(*registry, "abc", std::string("Sample Java Failing")));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(hits.empty());
  EXPECT_THAT(err, HasSubstr("[ProviderRegistry] Error searching 'abc': Engine search error: "
                             "Sample Java Failing cannot search for abc\n"));
}

// Each search after the engine was killed: the engine is started again and the sample titles
// come back; the death itself is announced. (The extension list never starts the engine.)
TEST_F(CatalogueEngineTest, SearchesAfterTheEngineWasKilledStartItAgain) {
  const std::vector<std::string> sample_java{"Sample Java"};
  const std::vector<std::pair<std::string, std::function<std::vector<std::string>()>>> searches = {
      {"search_media", [&] { return names_of(run(catalogue::search_media(*registry, "moon", std::string("Sample Java")))); }},
      {"search_media_multi",
       [&] { return names_of(run(catalogue::search_media_multi(registry, "moon", sample_java)).bundled); }},
      {"search_media_stream",
       [&] { return names_of(run(catalogue::search_media_stream(registry, "moon", sample_java, {})).bundled); }},
  };
  // Each pass kills the engine that the previous pass, or the fixture for the first pass, left
  // running. The assertion on `child` therefore also checks that the previous search restarted it.
  for (const auto& [what, search] : searches) {
    const auto child = engine->child_watch()->child();
    ASSERT_TRUE(child && child->running()) << what;
    auto host = std::make_shared<RecordingHost>();
    // A fresh host for each pass, so wait_for sees this kill's status event and not an earlier
    // one.
    extensions::watch_engine_exits(engine, recording_app(runtime, host));
    ASSERT_EQ(::kill(child->pid(), SIGKILL), 0);
    // The exit is awaited first, so the status event below belongs to this death.
    ASSERT_TRUE(child->wait_for_exit(std::chrono::seconds(60))) << what;
    const auto changed = host->wait_for("engine-status-changed");
    ASSERT_TRUE(changed) << what;
    EXPECT_FALSE(json::parse<extensions::EngineStatus>(changed->payload).is_healthy) << what;

    EXPECT_THAT(search(), ElementsAre("Moonlit Harbour", "Paper Lanterns & Ink")) << what;
    // A different child object shows the engine was started again, not merely left alive.
    EXPECT_NE(engine->child_watch()->child(), child) << what;
  }
}

// The hanging provider answers after 30 seconds; the others' answers do not wait for it.
TEST_F(CatalogueEngineTest, MultiSearchOverInstalledPackagesIsBoundedPerProvider) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const auto started = std::chrono::steady_clock::now();
  // The padded query and std::nullopt, meaning every installed provider, are expected to become
  // 'moon' across all four sample providers.
  const auto result = run(catalogue::search_media_multi(registry, "  moon ", std::nullopt));
  const auto took = std::chrono::steady_clock::now() - started;
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();

  // Without the 7 s per-provider bound, the hanging provider's 30 s answer would hold up the whole
  // result.
  EXPECT_LT(took, std::chrono::seconds(30)) << "the answer waited for the hanging provider";
  // The failing provider errs and the hanging one times out, so only two providers have groups.
  EXPECT_THAT(group_keys(result), ElementsAre("Sample Java", "Sample Site"));
  // The bundle alternates providers rank by rank: both first items, then both second items.
  // Indices 0 and 1 are therefore the two providers' "Moonlit Harbour".
  EXPECT_THAT(names_of(result.bundled), ElementsAre("Moonlit Harbour", "Moonlit Harbour", "Paper Lanterns & Ink",
                                                    "Paper Lanterns & Ink"));
  EXPECT_EQ(result.bundled[0].api_name, "Sample Java");
  EXPECT_EQ(result.bundled[1].api_name, "Sample Site");
  EXPECT_THAT(err, HasSubstr("[search_media_multi] Provider 'Sample Java Hanging' timed out after 7s\n"));
  EXPECT_THAT(err, HasSubstr("[ProviderRegistry] Error searching 'moon': Engine search error: "
                             "Sample Java Failing cannot search for moon\n"));
  EXPECT_THAT(out, HasSubstr("[search_media_multi] Provider 'Sample Java' returned 2 items\n"));
  // 4 = 2 items from Sample Java + 2 from Sample Site.
  EXPECT_THAT(out, HasSubstr("[search_media_multi] Total media collected for 'moon': 4\n"));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("Provider 'Sample Java Failing' returned")));
}

TEST_F(CatalogueEngineTest, StreamingSearchAnnouncesEveryProviderThenCompletes) {
  auto host = std::make_shared<RecordingHost>();
  const shell::AppHandle app = recording_app(runtime, host);
  // The sink only forwards events to the recording host, so the host's event list is exactly what
  // the search emitted, in order.
  catalogue::SearchEventSink sink = [app](std::string_view event, const json::Value& payload) {
    app.emit(event, payload);
  };
  ::testing::internal::CaptureStderr();
  const auto result = run(catalogue::search_media_stream(registry, "moon", std::nullopt, sink));
  const std::string err = ::testing::internal::GetCapturedStderr();

  const auto events = host->events();
  ASSERT_EQ(events.size(), kSampleProviders.size() + 1);
  std::vector<std::string> providers;
  for (std::size_t i = 0; i < kSampleProviders.size(); ++i) {
    ASSERT_EQ(events[i].name, "search://chunk");
    const auto chunk = json::parse<catalogue::SearchChunk>(events[i].payload);
    EXPECT_EQ(chunk.query, "moon");
    // completed_count counts chunks so far, so the i-th chunk carries i+1 whatever provider it is.
    // is_done is set only on the fourth.
    EXPECT_EQ(chunk.completed_count, i + 1);
    EXPECT_EQ(chunk.total_count, kSampleProviders.size());
    EXPECT_EQ(chunk.is_done, i + 1 == kSampleProviders.size());
    if (chunk.provider == "Sample Java Hanging" || chunk.provider == "Sample Java Failing") {
      EXPECT_TRUE(chunk.items.empty()) << chunk.provider;
    } else {
      EXPECT_EQ(chunk.items.size(), 2u) << chunk.provider;
    }
    providers.push_back(chunk.provider);
  }
  EXPECT_THAT(providers, UnorderedElementsAreArray(kSampleProviders));
  // The hanging provider's chunk comes only when its 7 s bound expires, after the other three have
  // answered.
  EXPECT_EQ(providers.back(), "Sample Java Hanging");  // it finishes last, at the bound
  EXPECT_EQ(events.back().name, "search://complete");
  // total_providers is 2 and not 4: only providers that returned items are counted, matching the
  // two groups.
  EXPECT_EQ(events.back().payload, R"({"query":"moon","total_items":4,"total_providers":2})");
  EXPECT_THAT(group_keys(result), ElementsAre("Sample Java", "Sample Site"));
  EXPECT_EQ(result.bundled.size(), 4u);
  EXPECT_THAT(err, HasSubstr("[search_media_stream] Provider 'Sample Java Hanging' search timed out after 7s\n"));
}

}  // namespace
}  // namespace rh::test
