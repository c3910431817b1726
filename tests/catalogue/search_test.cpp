// search_media, registry_search and search_media_multi against a stand-in engine, and the
// grouping and interleaving of multi-provider answers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/catalogue_fixture.hpp"
#include "catalogue/provider_search.hpp"

namespace rh::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

catalogue::SearchResponse item(std::string name, std::string api_name, std::string url = "") {
  catalogue::SearchResponse r;
  r.name = name;
  r.url = url.empty() ? "https://site.example/" + name : url;
  r.api_name = std::move(api_name);
  return r;
}

// Keeps the input order, so `ElementsAre` on the result checks the order of the items as well as
// their names.
std::vector<std::string> names_of(const std::vector<catalogue::SearchResponse>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.name);
  return out;
}

// The provider key of each group, in the order the groups come out.
std::vector<std::string> keys_of(const catalogue::MultiSearchResult& r) {
  std::vector<std::string> out;
  for (const auto& g : r.grouped) out.push_back(g.provider);
  return out;
}

// Groups are sorted by plain byte comparison, and upper-case ASCII sorts before lower-case, so the
// order is "A" < "Other" < "b". Both " " and "" count as blank and go to "Other". `bundled` takes
// one item from each group per sweep: first A1, o1, b1, then A2, o2, then A3.
TEST(MultiSearchGrouping, OrdersGroupsByBytesAndInterleavesBySweeps) {
  auto r = catalogue::group_and_interleave(
      {item("b1", "b"), item("A1", "A"), item("o1", " "), item("A2", "A"), item("o2", ""), item("A3", "A")}, false);
  EXPECT_THAT(keys_of(r), ElementsAre("A", "Other", "b"));
  EXPECT_THAT(names_of(r.bundled), ElementsAre("A1", "o1", "b1", "A2", "o2", "A3"));
  EXPECT_EQ(r.grouped[1].items[0].api_name, " ");  // the key is "Other", the item keeps its api_name
  EXPECT_EQ(json::to_string(catalogue::MultiSearchResult{}), R"({"grouped":[],"bundled":[]})");

  // With three A items and one B item, the first sweep gives A1, B1. The next two sweeps hold only
  // A2 and then A3, because B has run out.
  r = catalogue::group_and_interleave({item("A1", "A"), item("A2", "A"), item("A3", "A"), item("B1", "B")}, false);
  EXPECT_THAT(names_of(r.bundled), ElementsAre("A1", "B1", "A2", "A3"));
  EXPECT_EQ(r.grouped[0].current_page, 1);
  EXPECT_FALSE(r.grouped[0].has_next);

  // Duplicates by url stay in both groups; with unique urls "bundled" keeps the first only.
  const auto dup = std::vector{item("A1", "A", "same"), item("B1", "B", "same"), item("B2", "B")};
  // With the flag false, both "same" items stay in `bundled`. With it true, B1 is dropped from
  // `bundled` because A1 already took that url, but B's group still holds both of its items.
  EXPECT_THAT(names_of(catalogue::group_and_interleave(dup, false).bundled), ElementsAre("A1", "B1", "B2"));
  r = catalogue::group_and_interleave(dup, true);
  EXPECT_THAT(names_of(r.bundled), ElementsAre("A1", "B2"));
  EXPECT_EQ(r.grouped[1].items.size(), 2u);
}

// Trimming also strips the ideographic space, the no-break space and the em space. A non-space
// character that takes several bytes, such as é, is kept whole.
TEST(SearchQueries, TrimUnicodeWhiteSpace) {
  EXPECT_EQ(catalogue::trim_query("  moon \t\n"), "moon");
  EXPECT_EQ(catalogue::trim_query("\u3000\u00a0moon\u2003"), "moon");
  EXPECT_EQ(catalogue::trim_query("\u00e9"), "\u00e9");
  EXPECT_TRUE(catalogue::is_blank(" \u2003"));
  // A byte that is not valid UTF-8 counts as text, so the string is not blank.
  EXPECT_FALSE(catalogue::is_blank("\xff"));
}

class SearchWithStandIn : public ::testing::Test {
 protected:
  // Writes a one-byte file that is not a real archive. The registry sees the package only by its
  // file name.
  void install_package(const std::string& file) { std::ofstream(std::filesystem::path(plugins.path()) / file) << "x"; }

  template <class T>
  T run(Task<T> task) {
    // Blocks the test thread on the runtime until the task finishes, and hands back the task's
    // value.
    return runtime.block_on(std::move(task));
  }

  Runtime runtime{2, 1};
  TempDir plugins;
  StandInEngine engine;
  // `setup` uses `runtime`, `plugins` and `engine`. Members are initialised in the order they are
  // declared, so it must stay last.
  StandInSetup setup{runtime, plugins.path(), engine.port()};
};

// With no package installed, the search returns nothing before it contacts the engine at all.
TEST_F(SearchWithStandIn, SearchMediaAsksNothingWithoutInstalledPackages) {
  engine.set_providers(provider_list({{"P", "https://p.example"}}));
  engine.on("/search", "P", {200, search_items("P", {"hit"})});
  EXPECT_TRUE(run(catalogue::search_media(*setup.registry, "moon", std::string("P"))).empty());
  EXPECT_EQ(engine.count("/providers") + engine.count("/search"), 0u);
}

TEST_F(SearchWithStandIn, SearchMediaNamesTheProviderOnlyWhenOneIsNamed) {
  install_package("some_package.rh3");
  engine.set_providers(provider_list({{"Prov", "https://p.example"}}));
  engine.on("/search", "", {200, search_items("Prov", {"everywhere"})});
  engine.on("/search", "Prov", {200, search_items("Prov", {"named"})});
  engine.on("/search", "none", {200, "[]"});
  engine.on("/search", "random", {200, "[]"});

  // When no provider is given, the query is sent exactly as written, spaces included.
  EXPECT_THAT(names_of(run(catalogue::search_media(*setup.registry, " moon ", std::nullopt))),
              ElementsAre("everywhere"));
  // The lower-case "prov" still reaches the provider "Prov", and the request carries the engine's
  // spelling of the name.
  EXPECT_THAT(names_of(run(catalogue::search_media(*setup.registry, "moon", std::string("prov")))),
              ElementsAre("named"));
  // These four names, the empty one among them, all mean "every provider", so their requests hold
  // only the query.
  for (std::string unnamed : {"All", "All Extensions", "all", ""})
    run(catalogue::search_media(*setup.registry, "abc", unnamed));
  // Names that match no provider are still sent as they were given, as the last two bodies show.
  for (std::string named : {"none", "random"}) run(catalogue::search_media(*setup.registry, "abc", named));
  EXPECT_THAT(engine.bodies("/search"),
              ElementsAre(R"({"query":" moon "})", R"({"provider":"Prov","query":"moon"})", R"({"query":"abc"})",
                          R"({"query":"abc"})", R"({"query":"abc"})", R"({"query":"abc"})",
                          R"({"provider":"none","query":"abc"})", R"({"provider":"random","query":"abc"})"));
}

// Every failure is written to stderr and the call answers an empty list. It never throws.
TEST_F(SearchWithStandIn, RegistrySearchLogsFailuresAndAnswersNothing) {
  struct Case {
    StandInReply reply;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{404, "missing"}, "[ProviderRegistry] Error searching 'abc': Engine search error: missing\n"},
      {{500, ""}, "[ProviderRegistry] Error searching 'abc': Engine search error: \n"},
      {{200, "[] x"}, "[ProviderRegistry] Error searching 'abc': Failed to parse search JSON: "},
      {{200, R"([{"name":"n","url":"u","api_name":"a"}])"},
       "[ProviderRegistry] Error searching 'abc': Failed to parse search JSON: missing field `tv_type`"},
  };
  for (const auto& c : cases) {
    engine.on("/search", "P", c.reply);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(run(catalogue::registry_search(*setup.registry, "abc", std::string("P"))).empty());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr(c.line));
    // Only the 200 replies failed at the JSON parse, and only a failed parse adds the raw body to
    // the log line.
    if (c.reply.status == 200) {
      EXPECT_THAT(err, HasSubstr(". Raw response: " + c.reply.body + "\n"));
    }
  }
}

TEST_F(SearchWithStandIn, MultiSearchTakesTheGivenProvidersAsTheyAre) {
  engine.on("/search", "B", {200, search_items("", {"b1", "b2"})});
  engine.on("/search", "A", {200, search_items("A", {"a1"})});
  ::testing::internal::CaptureStdout();
  // The given names skip the `/providers` lookup, and the query is trimmed to "moon" before it is
  // sent.
  const auto r = run(catalogue::search_media_multi(setup.registry, "\tmoon  ", std::vector<std::string>{"B", "A"}));
  const std::string out = ::testing::internal::GetCapturedStdout();
  // Groups come out sorted by key, not in the order the names were given. B's blank api_names are
  // filled in with "B", so B gets its own group instead of going to "Other".
  EXPECT_THAT(keys_of(r), ElementsAre("A", "B"));  // B's blank api_names became its name
  EXPECT_THAT(names_of(r.bundled), ElementsAre("a1", "b1", "b2"));
  EXPECT_EQ(r.grouped[1].items[0].api_name, "B");
  EXPECT_EQ(engine.count("/providers"), 0u);
  // The providers are asked concurrently, so the order of the request bodies is not fixed.
  EXPECT_THAT(engine.bodies("/search"),
              UnorderedElementsAre(R"({"provider":"B","query":"moon"})", R"({"provider":"A","query":"moon"})"));
  // The log lists the providers in the order they were given: B first, then A.
  EXPECT_THAT(out, HasSubstr("[search_media_multi] Searching 'moon' across 2 providers: [\"B\", \"A\"]\n"));
  EXPECT_THAT(out, HasSubstr("[search_media_multi] Provider 'B' returned 2 items\n"));
  EXPECT_THAT(out, HasSubstr("[search_media_multi] Total media collected for 'moon': 3\n"));
}

TEST(MultiSearchLog, ProviderNamesInBracketForm) {
  EXPECT_EQ(catalogue::bracketed_names({}), "[]");
  EXPECT_EQ(catalogue::bracketed_names({"One"}), R"(["One"])");
  // Each name is quoted, with quotes and backslashes escaped, and the names are joined by ", ". An
  // empty name becomes "".
  EXPECT_EQ(catalogue::bracketed_names({"Say \"hi\"", "back\\slash", ""}), R"(["Say \"hi\"", "back\\slash", ""])");
}

TEST_F(SearchWithStandIn, MultiSearchIgnoresShortQueries) {
  // Once trimmed, each of these queries is empty or the single byte "a". Such queries are dropped
  // silently, and the result still prints as an empty object.
  for (std::string query : {"a", "   ", " a\u3000"}) {
    ::testing::internal::CaptureStdout();
    const auto r = run(catalogue::search_media_multi(setup.registry, query, std::vector<std::string>{"A"}));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(json::to_string(r), R"({"grouped":[],"bundled":[]})");
  }
  EXPECT_EQ(engine.count("/search"), 0u);
  engine.on("/search", "A", {200, "[]"});
  // é is one character but two UTF-8 bytes, and it is searched. So the length test does not count
  // characters.
  run(catalogue::search_media_multi(setup.registry, "\u00e9", std::vector<std::string>{"A"}));
  EXPECT_EQ(engine.count("/search"), 1u);
}

TEST_F(SearchWithStandIn, MultiSearchBuildsItsListFromInstalledPackages) {
  // No package: one engine-wide search without "provider"; blank api_names go to "Other".
  engine.set_providers(provider_list({{"Anime World", "https://a.example"}}));
  engine.on("/search", "", {200, search_items("", {"x"})});
  // An empty list means one engine-wide request with no "provider" field, and no `/providers`
  // lookup.
  auto r = run(catalogue::search_media_multi(setup.registry, "moon", std::vector<std::string>{}));
  EXPECT_THAT(keys_of(r), ElementsAre("Other"));
  EXPECT_EQ(engine.count("/providers"), 0u);

  // "all" among the names: the engine's providers that an installed package matches.
  install_package("anime.rh3");  // no archive: the fallback record, named "anime"
  engine.set_providers(provider_list({{"Anime World", "https://a.example"},
                                      {"Movies Here", "https://m.example"},
                                      {"SUPER ANIME", "https://s.example"}}));
  engine.on("/search", "Anime World", {200, search_items("Anime World", {"w"})});
  engine.on("/search", "SUPER ANIME", {200, search_items("SUPER ANIME", {"s"})});
  engine.on("/search", "Movies Here", {200, search_items("Movies Here", {"m"})});
  // Once "all" appears among the names, the list becomes the engine's providers that match the
  // installed "anime" package, ignoring case. "Movies Here" is left out even though it was named.
  r = run(catalogue::search_media_multi(setup.registry, "moon", std::vector<std::string>{"Movies Here", "all"}));
  EXPECT_THAT(keys_of(r), ElementsAre("Anime World", "SUPER ANIME"));
}

TEST_F(SearchWithStandIn, MultiSearchLeavesOutAProviderPastItsBound) {
  // Slow answers only once the search has returned, however long the machine takes; the bound
  // is long enough for Fast to answer on a loaded machine.
  auto searched = std::make_shared<std::atomic<bool>>(false);
  engine.on("/search", "Slow", {200, search_items("Slow", {"late"}), {}, [searched] { return searched->load(); }});
  engine.on("/search", "Fast", {200, search_items("Fast", {"quick"})});
  ::testing::internal::CaptureStderr();
  const auto r = run(catalogue::search_media_multi(setup.registry, "moon", std::vector<std::string>{"Slow", "Fast"},
                                                   std::chrono::seconds(5)));
  // Lets Slow's reply go out only now that the search has already returned, so the search is sure
  // to have timed out on it first.
  searched->store(true);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(names_of(r.bundled), ElementsAre("quick"));
  EXPECT_THAT(err, HasSubstr("[search_media_multi] Provider 'Slow' timed out after 7s\n"));
  // A timeout is reported by the multi-search alone, not as a registry search error.
  EXPECT_THAT(err, ::testing::Not(HasSubstr("[ProviderRegistry]")));
}

}  // namespace
}  // namespace rh::test
