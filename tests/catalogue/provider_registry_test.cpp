// Provider-name resolution and the plugin-name matching of multi-provider search, as tables of
// the edge cases; the resolution's one engine request against a stand-in engine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_fixture.hpp"
#include "catalogue/provider_registry.hpp"
#include "catalogue/provider_search.hpp"
#include "core/name_matching.hpp"

namespace rh::catalogue {
namespace {

using extensions::EngineProviderInfo;
using extensions::PluginManifest;

// Builds an engine provider record with one "Movie" type, the false flag and language "en". The
// default site is not under the own web host, so by the cases below it takes part in the prefix
// pass.
EngineProviderInfo provider(std::string name, std::string main_url = "https://site.example") {
  return EngineProviderInfo{std::move(name), std::move(main_url), {"Movie"}, false, "en"};
}

// A site under the own web host. The cases below never find such a provider by prefix. Only an
// equal name ignoring case, or an equal alphanumeric form, finds it, and only after the other
// providers have been tried.
const std::string kOwnSite = "https://" + std::string(kOwnWebHost) + "/providers/x";

// One row of the table: a label printed on failure, the requested name, the providers in their
// listed order, and the name resolution must return.
struct ResolveCase {
  std::string what;
  std::string requested;
  std::vector<EngineProviderInfo> providers;
  std::string expected;
};

// The reserved names "", "random", "none", "all" and "All" come back unchanged in their exact
// case, but "Random" and "ALL" do not count as reserved. Pass 1 compares names ignoring case. Pass
// 2 compares normal forms, with the bracketed groups and the word "Plugin" removed, by prefix in
// either direction, and the first listed match wins. When a provider's form is empty it matches
// every request. If no pass matches, the request comes back as given.
TEST(ProviderNameResolution, FollowsThePassesInOrder) {
  const std::vector<ResolveCase> cases = {
      {"reserved: empty", "", {provider("X")}, ""},
      {"reserved: random", "random", {provider("Random")}, "random"},
      {"reserved: none", "none", {provider("None")}, "none"},
      {"reserved: all", "all", {provider("All")}, "all"},
      {"reserved: All", "All", {provider("all")}, "All"},
      {"not reserved in another case", "Random", {provider("random")}, "random"},
      {"not reserved: ALL", "ALL", {provider("all")}, "all"},
      {"no providers: unchanged", "Anything", {}, "Anything"},
      {"pass 1: letter case", "myprovider", {provider("MyProvider")}, "MyProvider"},
      {"pass 1 before pass 2", "foo", {provider("Foo Extra"), provider("FOO")}, "FOO"},
      {"pass 2: bracketed group dropped", "Foo", {provider("Foo (Multi)")}, "Foo (Multi)"},
      {"pass 2: request begins with provider", "Foobar", {provider("Foo")}, "Foo"},
      {"pass 2: provider begins with request", "Anime", {provider("AnimeWorld [BDIX]")}, "AnimeWorld [BDIX]"},
      {"pass 2: first listed wins", "Foo", {provider("Foo One"), provider("Foo Two")}, "Foo One"},
      {"pass 2: an empty provider form matches everything", "Zedd", {provider("Provider"), provider("Zed")},
       "Provider"},
      {"pass 2 skipped for an empty request form", "Provider", {provider("Providers Inc")}, "Provider"},
      {"word removal: the plugin suffix", "Anime Plugin", {provider("Anime")}, "Anime"},
      {"own host: found by letter case (pass 3)", "ownsite", {provider("OwnSite", kOwnSite)}, "OwnSite"},
      {"own host: never by prefix", "Own", {provider("OwnSite", kOwnSite)}, "Own"},
      {"own host: alphanumeric form (pass 4)", "Foo-Bar!", {provider("foobar", kOwnSite)}, "foobar"},
      {"site list before own host", "Foo", {provider("foo", kOwnSite), provider("Foo (Multi)")}, "Foo (Multi)"},
      {"pass 4: alphanumeric forms of the full list", "(Beta)!", {provider("beta", kOwnSite)}, "beta"},
      {"pass 4: two empty forms are equal", "!!", {provider("??", kOwnSite)}, "??"},
      {"Unicode lower-casing in the normal form", "\xC3\x9Cnicode", {provider("\xC3\xBCnicode Name")},
       "\xC3\xBCnicode Name"},
  };
  // Each case is resolved against its own provider list, so no case depends on the one before it.
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_provider_name_among(c.requested, c.providers), c.expected) << c.what;
  }
}

// One row of the matching table: a label, the provider name, a package, and whether the two should
// pair.
struct PackageCase {
  std::string what;
  std::string provider;
  PluginManifest package;
  bool matches;
};

// Builds a package manifest with only the id, name and optional internal name filled in, the
// fields the cases below vary.
PluginManifest package(std::string id, std::string name, std::optional<std::string> internal = std::nullopt) {
  PluginManifest m;
  m.id = std::move(id);
  m.name = std::move(name);
  m.internal_name = std::move(internal);
  return m;
}

// The cases show when a package pairs with a provider. It pairs when the provider equals its name
// or internal name ignoring case (an absent internal name counts as ""), when its lower-cased id
// equals the provider lower-cased with underscores for spaces, or when either name contains the
// other ignoring case. "Foo (Multi)" does not pair with "Foo Provider": here nothing strips
// brackets or suffixes.
TEST(MultiSearchPackageMatching, PairsInstalledPackagesWithEngineProviders) {
  const std::vector<PackageCase> cases = {
      {"name, ASCII case", "sample java", package("x_1", "Sample Java"), true},
      {"internal name", "Intern", package("x_1", "Shown", "INTERN"), true},
      {"absent internal name is the empty text", "", package("x_1", "Shown"), true},
      {"id from the provider name", "My Provider", package("my_provider", "Something Else"), true},
      {"id compared lower-cased", "My Provider", package("MY_PROVIDER", "Something Else"), true},
      {"provider contains the package name", "Anime World", package("a_1", "Anime"), true},
      {"provider contains the package name, any case", "SUPER ANIME HD", package("a_1", "anime"), true},
      {"package name contains the provider", "Java", package("s_1", "Sample Java"), true},
      {"Unicode lower-casing", "\xC3\x9C" "ber Filme", package("u_1", "\xC3\xBC" "ber"), true},
      {"unrelated", "Sample Site", package("sample_java_1", "Sample Java"), false},
      {"no normal forms here", "Foo (Multi)", package("foo_1", "Foo Provider"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(package_matches_provider(c.package, c.provider), c.matches) << c.what;
  }
}

// The matchers of plugin names as the catalogue uses them, for the names that normalise to
// nothing.
TEST(PluginNameMatching, EmptyNormalFormsMatchNoPluginButStillGiveAnExactIcon) {
  struct Candidate {
    std::string id, name;
    std::optional<std::string> internal_name, icon_url;
  };
  // A single candidate, whose name "Provider" reduces to the empty normal form this test is about.
  const std::vector<Candidate> candidates = {{"provider", "Provider", std::nullopt, "icon://provider"}};
  // Neither "Provider" nor "(Beta)" matches as a plugin name, since each reduces to an empty form.
  // Exact equality of names still lets names_match return the candidate's icon.
  EXPECT_FALSE(names::name_matches_plugin(candidates[0], "Provider"));
  EXPECT_FALSE(names::name_matches_plugin(candidates[0], "(Beta)"));
  EXPECT_EQ(names::names_match("Provider", std::nullopt, candidates), "icon://provider");
  // With no candidates there is no icon to return, whatever the name.
  EXPECT_EQ(names::names_match("Anime", std::nullopt, std::vector<Candidate>{}), std::nullopt);
  const Candidate anime{"animeworld", "Anime World", std::nullopt, std::nullopt};
  // A name with a non-empty form still matches: "Anime" is found inside "Anime World".
  EXPECT_TRUE(names::name_matches_plugin(anime, "Anime"));
}

// Keys are written in ascending byte order whatever order they are given in. For example, "data"
// comes before "provider", which comes before "query" and "url".
TEST(EngineRequestBody, WritesKeysInAscendingByteOrder) {
  EXPECT_EQ(engine_request_body({{"query", json::Value("abc")}, {"provider", json::Value("X")}}).dump(),
            R"({"provider":"X","query":"abc"})");
  EXPECT_EQ(engine_request_body({{"url", json::Value("u")}, {"provider", json::Value("P")}}).dump(),
            R"({"provider":"P","url":"u"})");
  EXPECT_EQ(engine_request_body({{"provider", json::Value("P")}, {"data", json::Value("d")}}).dump(),
            R"({"data":"d","provider":"P"})");
}

// The fixture wires a runtime, a temporary plugins folder and a local engine server reached
// through its port. resolve blocks on the resolution coroutine, so each test reads the answer
// directly.
class ResolutionWithEngine : public ::testing::Test {
 protected:
  Runtime runtime{2, 1};
  test::TempDir plugins;
  test::StandInEngine engine_server;
  test::StandInSetup setup{runtime, plugins.path(), engine_server.port()};

  std::optional<std::string> resolve(std::optional<std::string> requested) {
    return runtime.block_on(resolve_provider_name(*setup.engine, std::move(requested)));
  }
};

// An absent name stays absent, and each reserved name comes back unchanged, all without a
// /providers request. Only the ordinary name "sample java" asks the engine, taking the count from
// 0 to 1.
TEST_F(ResolutionWithEngine, ReservedAndAbsentNamesAskNothing) {
  engine_server.set_providers(test::provider_list({{"All", "https://a.example"}}));
  EXPECT_EQ(resolve(std::nullopt), std::nullopt);
  for (std::string name : {"", "random", "none", "all", "All"}) EXPECT_EQ(resolve(name), name);
  EXPECT_EQ(engine_server.count("/providers"), 0u);
  EXPECT_EQ(resolve("sample java"), "sample java");
  EXPECT_EQ(engine_server.count("/providers"), 1u);
}

// The provider list is fetched for each resolution, so changing it changes the answer. When no
// provider matches, or the reply is not a list, the requested name is kept as given.
TEST_F(ResolutionWithEngine, UsesTheListOfTheMomentAndKeepsTheNameWhenItIsUnavailable) {
  engine_server.set_providers(test::provider_list({{"Sample Java", "https://a.example"}}));
  EXPECT_EQ(resolve("SAMPLE-JAVA"), "Sample Java");
  engine_server.set_providers(test::provider_list({{"Sample Site", "https://a.example"}}));
  EXPECT_EQ(resolve("SAMPLE-JAVA"), "SAMPLE-JAVA");
  engine_server.set_providers("{\"not\":\"a list\"}");
  EXPECT_EQ(resolve("sample site"), "sample site");
}

// The client is pointed at a free port where no engine listens, so fetching the list fails and the
// requested name comes back unchanged.
TEST(ResolutionWithoutEngine, KeepsTheName) {
  Runtime runtime{2, 1};
  test::TempDir plugins;
  auto engine = std::make_shared<extensions::EngineClient>(runtime, test::free_port(), plugins.path(),
                                                           extensions::EngineSearchRoots{});
  EXPECT_EQ(runtime.block_on(resolve_provider_name(*engine, std::string("Sample Java"))), "Sample Java");
}

}  // namespace
}  // namespace rh::catalogue
