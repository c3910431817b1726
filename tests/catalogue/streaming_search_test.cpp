// search_media_stream against a stand-in engine whose providers finish in an order the test
// controls: the chunks, their counts, "search://complete" after them, and the answer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/catalogue_fixture.hpp"
#include "catalogue/streaming_search.hpp"
#include "support/recording_host.hpp"

namespace rh::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<std::string> names_of(const std::vector<catalogue::SearchResponse>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.name);
  return out;
}

// Each test gets its own runtime, plugin directory, engine and recording host. `setup` is declared
// after `engine` because members initialise in declaration order, and `setup` needs
// `engine.port()` to already be valid.
class StreamingSearch : public ::testing::Test {
 protected:
  // Reads `host` at call time to build the app, so replacing `host` before a call gives that call
  // a fresh event record. Every event the search emits reaches the recording host through the
  // sink. The runtime blocks until search_media_stream returns its result.
  catalogue::MultiSearchResult search(std::string query, std::optional<std::vector<std::string>> providers,
                                      std::chrono::steady_clock::duration limit = catalogue::kProviderSearchLimit) {
    const shell::AppHandle app = recording_app(runtime, host);
    catalogue::SearchEventSink sink = [app](std::string_view event, const json::Value& payload) {
      app.emit(event, payload);
    };
    return runtime.block_on(
        catalogue::search_media_stream(setup.registry, std::move(query), std::move(providers), sink, limit));
  }

  std::vector<catalogue::SearchChunk> chunks() const {
    std::vector<catalogue::SearchChunk> out;
    for (const auto& e : host->events())
      if (e.name == "search://chunk") out.push_back(json::parse<catalogue::SearchChunk>(e.payload));
    return out;
  }

  // True once a chunk for `provider` has been delivered.
  std::function<bool()> after_chunk_of(std::string provider) {
    // Copies the shared pointer so the predicate keeps watching the host it was made with, even
    // after the fixture's `host` is replaced. It matches the exact `"provider":"X"` text in the
    // JSON payload.
    auto recorded = host;
    return [recorded, provider] {
      for (const auto& e : recorded->events())
        if (e.name == "search://chunk" && e.payload.find("\"provider\":\"" + provider + "\"") != std::string::npos)
          return true;
      return false;
    };
  }

  Runtime runtime{3, 1};
  TempDir plugins;
  StandInEngine engine;
  StandInSetup setup{runtime, plugins.path(), engine.port()};
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
};

// C is held until B's chunk is out, and A until C's, so the chunks must come B, C, A with
// completed_count 1, 2, 3 of 3. Only A's chunk has is_done set. Three chunks plus the completion
// make four events. The query " moon " is trimmed to "moon" everywhere. `bundled` follows the
// requested list A, B, C, not the order the providers finished.
TEST_F(StreamingSearch, ChunksFollowCompletionAndTheAnswerFollowsTheList) {
  engine.on("/search", "B", {200, search_items("B", {"b1"})});
  engine.on("/search", "C", {200, search_items("C", {"c1", "c2"}), {}, after_chunk_of("B")});
  engine.on("/search", "A", {200, search_items("A", {"a1"}), {}, after_chunk_of("C")});
  setup.engine->ready().store(true);  // known to be running: the health check prints nothing
  ::testing::internal::CaptureStdout();
  const auto result = search(" moon ", std::vector<std::string>{"A", "B", "C"});
  const std::string out = ::testing::internal::GetCapturedStdout();

  const auto events = host->events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].payload,
            R"({"query":"moon","provider":"B","items":[{"name":"b1","url":"https://site.example/b1","api_name":"B",)"
            R"("tv_type":"Movie","poster_url":null,"year":null,"score":null,"dub_status":null,"latest_episode":null,)"
            R"("quality":null,"season":null,"episode":null}],"completed_count":1,"total_count":3,"is_done":false})");
  const auto got = chunks();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].provider, "C");
  EXPECT_EQ(got[1].completed_count, 2u);
  EXPECT_FALSE(got[1].is_done);
  EXPECT_EQ(got[2].provider, "A");
  EXPECT_EQ(got[2].completed_count, 3u);
  EXPECT_TRUE(got[2].is_done);
  EXPECT_EQ(events[3].name, "search://complete");
  // total_items is 4: b1, then c1 and c2, then a1.
  EXPECT_EQ(events[3].payload, R"({"query":"moon","total_items":4,"total_providers":3})");
  EXPECT_THAT(names_of(result.bundled), ElementsAre("a1", "b1", "c1", "c2"));
  EXPECT_EQ(out, "[search_media_stream] Streaming search for 'moon' across 3 providers\n");
}

// P repeats u1 in its own items, so its chunk drops "p1 again". Q's only item reuses u2, so
// `bundled` keeps p1 and p2 and not q1. The grouped view still holds all three items.
TEST_F(StreamingSearch, RepeatedUrlsAreDroppedInEachChunkAndInBundled) {
  engine.on("/search", "P", {200, search_items("", {"p1", "p1 again", "p2"}, {"u1", "u1", "u2"})});
  engine.on("/search", "Q", {200, search_items("P", {"q1"}, {"u2"})});
  const auto result = search("moon", std::vector<std::string>{"P", "Q"});
  for (const auto& chunk : chunks()) {
    if (chunk.provider == "P") {
      EXPECT_THAT(names_of(chunk.items), ElementsAre("p1", "p2"));
    }
  }
  // Both providers' items carry the api_name P: one group, which keeps both u2 items.
  ASSERT_EQ(result.grouped.size(), 1u);
  EXPECT_THAT(names_of(result.grouped[0].items), ElementsAre("p1", "p2", "q1"));
  EXPECT_THAT(names_of(result.bundled), ElementsAre("p1", "p2"));
  EXPECT_EQ(host->events().back().payload, R"({"query":"moon","total_items":2,"total_providers":1})");
}

// Slow's answer is released only by setting `searched`, which happens after search() returns, so
// Slow always overruns the 5 s limit. It still gets a final chunk: last, empty and done. Broken's
// 500 is logged to stderr and the other providers are unaffected.
TEST_F(StreamingSearch, AProviderPastItsBoundCountsAsFinishedWithNoItems) {
  // Slow answers only once the search has returned, however long the machine takes; the bound
  // is long enough for the others to answer on a loaded machine.
  auto searched = std::make_shared<std::atomic<bool>>(false);
  engine.on("/search", "Slow", {200, search_items("Slow", {"late"}), {}, [searched] { return searched->load(); }});
  engine.on("/search", "Fast", {200, search_items("Fast", {"quick"})});
  engine.on("/search", "Broken", {500, "boom"});
  ::testing::internal::CaptureStderr();
  const auto result = search("moon", std::vector<std::string>{"Slow", "Fast", "Broken"}, std::chrono::seconds(5));
  // Releases Slow's held answer now that the search no longer waits for it.
  searched->store(true);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const auto got = chunks();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got.back().provider, "Slow");
  EXPECT_TRUE(got.back().items.empty());
  EXPECT_TRUE(got.back().is_done);
  EXPECT_THAT(names_of(result.bundled), ElementsAre("quick"));
  EXPECT_THAT(err, HasSubstr("[search_media_stream] Provider 'Slow' search timed out after 7s\n"));
  EXPECT_THAT(err, HasSubstr("[ProviderRegistry] Error searching 'moon': Engine search error: boom\n"));
  EXPECT_EQ(host->events().back().name, "search://complete");
}

// A one-character query ends with an empty result, no events and no call to the engine's
// /providers.
TEST_F(StreamingSearch, ShortQueriesEmitNothing) {
  const auto result = search("x", std::nullopt);
  EXPECT_EQ(json::to_string(result), R"({"grouped":[],"bundled":[]})");
  EXPECT_TRUE(host->events().empty());
  EXPECT_EQ(engine.count("/providers"), 0u);
}

TEST_F(StreamingSearch, WithoutProvidersTheEngineListThenThePackagesAreSearched) {
  // Nothing listed, nothing installed: only "search://complete".
  auto result = search("moon", std::nullopt);
  ASSERT_EQ(host->events().size(), 1u);
  EXPECT_EQ(host->events()[0].payload, R"({"query":"moon","total_items":0,"total_providers":0})");
  EXPECT_EQ(engine.count("/search"), 0u);

  // Nothing listed: the installed packages' names.
  std::ofstream(std::filesystem::path(plugins.path()) / "Fallback_Name.rh3") << "no archive";
  engine.on("/search", "Fallback Name", {200, search_items("", {"f"})});
  result = search("moon", std::vector<std::string>{"All Extensions"});
  EXPECT_EQ(result.grouped.at(0).provider, "Fallback Name");

  // The engine's providers, all of them, without a package filter.
  engine.set_providers(provider_list({{"E1", "https://e.example"}, {"E2", "https://e.example"}}));
  engine.on("/search", "E1", {200, "[]"});
  engine.on("/search", "E2", {200, "[]"});
  // A fresh host, so chunks() sees only this third search's events.
  host = std::make_shared<RecordingHost>();
  search("moon", std::nullopt);
  std::vector<std::string> providers;
  for (const auto& chunk : chunks()) providers.push_back(chunk.provider);
  EXPECT_THAT(providers, ::testing::UnorderedElementsAre("E1", "E2"));
}

}  // namespace
}  // namespace rh::test
