// The extension list: pairing engine providers with installed packages (as a table over the
// pairing itself), and the command with the real engine, a slow stand-in and no engine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "catalogue/extension_list.hpp"
#include "extensions/repository_records.hpp"
#include "home_fixture.hpp"
#include "storage/repository_rows.hpp"

namespace rh::catalogue::test {
namespace {

using extensions::EngineProviderInfo;
using extensions::PluginManifest;
using namespace std::chrono_literals;

// A manifest with just id, name, version and a plugin_url built from the id. For example, id
// "foo-bar" gives "/plugins/foo-bar.rh3".
PluginManifest package(std::string id, std::string name, std::int32_t version = 1) {
  PluginManifest m;
  m.id = std::move(id);
  m.name = std::move(name);
  m.version = version;
  m.plugin_url = "/plugins/" + m.id + ".rh3";
  return m;
}

EngineProviderInfo provider(std::string name, std::string main_url = "https://site.test",
                            std::vector<std::string> types = {}, bool main_page = true, std::string lang = "en") {
  return EngineProviderInfo{std::move(name), std::move(main_url), std::move(types), main_page, std::move(lang)};
}

// Compares through the JSON text, so field order and null icons are checked as the front-end would
// receive them.
std::string answer(const std::vector<ExtensionInfo>& list) { return json::dump(json::to_value(list)); }

TEST(ExtensionListPairing, EngineProvidersWithPackagesThenPackagesAlone) {
  auto foo = package("foo-bar", "Foo Bar", 3);
  auto lonely = package("lonely", "Lonely", -2);
  lonely.language = "de";
  lonely.description = "Alone";
  lonely.tv_types = {"Anime"};
  // The provider's empty type list, its "fr" language and its false main page are all expected to
  // show in the paired entry. "Lonely" has no provider and is listed from its manifest alone.
  const auto list = build_extension_list({foo, lonely}, {}, {provider("Foo Bar", "https://foo.test", {}, false, "fr")},
                                         kOwnWebHost);
  // The paired id "foo_bar" comes from the provider name, lower-cased with spaces turned to
  // underscores, not from the package id "foo-bar". With no types on either side, the entry falls
  // back to Movie and TvSeries.
  EXPECT_EQ(answer(list),
            R"j([{"id":"foo_bar","name":"Foo Bar","is_builtin":false,"version":"v3","supported_types":["Movie","TvSeries"],)j"
            R"j("icon_url":null,"description":"Dynamic .rh3 extension (fr)","language":"fr","has_main_page":false},)j"
            R"j({"id":"lonely","name":"Lonely","is_builtin":false,"version":"v-2","supported_types":["Anime"],)j"
            R"j("icon_url":null,"description":"Alone","language":"de","has_main_page":true}])j");
}

TEST(ExtensionListPairing, CasesOfPairing) {
  auto typed = package("typed", "Typed");
  typed.tv_types = {"Cartoon"};
  auto iconless = package("iconless", "Iconless");
  auto repo_icon = package("r", "Iconless");
  repo_icon.icon_url = "https://icons.test/i.png";
  auto own_icon = package("own", "Own");
  own_icon.icon_url = "data:image/png;base64,AA==";
  own_icon.description = "Mine";

  // Only `ids` is always checked. The type and icon expectations are optional and checked only
  // when set.
  struct Case {
    std::string what;
    std::vector<PluginManifest> installed;
    std::vector<PluginManifest> repository;
    std::vector<EngineProviderInfo> providers;
    std::vector<std::string> ids;  // entries in order
    std::vector<std::string> types_of_first = {};
    std::optional<std::string> icon_of_first = std::nullopt;
  };
  // In the own-host case, "Typed" is dropped as a provider yet still appears after "own" as a
  // package alone. That shows paired entries come before package-only ones.
  const std::vector<Case> cases = {
      {"no package: nothing, even with providers", {}, {}, {provider("Typed")}, {}},
      {"engine types first", {typed}, {}, {provider("Typed", "https://t.test", {"Movie"})}, {"typed"}, {"Movie"}},
      {"package types next", {typed}, {}, {provider("Typed")}, {"typed"}, {"Cartoon"}},
      {"unmatched provider left out", {typed}, {}, {provider("Zzz")}, {"typed"}, {"Cartoon"}},
      {"two providers, one package", {typed}, {}, {provider("Typed"), provider("Typed (Beta)")}, {"typed", "typed_(beta)"}},
      {"repository icon", {iconless}, {repo_icon}, {}, {"iconless"}, {"Movie", "TvSeries"}, "https://icons.test/i.png"},
      {"package icon first", {own_icon}, {repo_icon}, {provider("Own")}, {"own"}, {"Movie", "TvSeries"},
       "data:image/png;base64,AA=="},
      {"own-host providers dropped when others exist", {typed, own_icon}, {},
       {provider("Typed", "https://reelharbour.app/x"), provider("Own")}, {"own", "typed"}},
      {"own-host providers kept when alone", {typed}, {}, {provider("Typed", "https://reelharbour.app/x")}, {"typed"}},
      {"package-only ids may repeat", {package("d", "D1"), package("d", "D2")}, {}, {}, {"d", "d"}},
  };
  for (const auto& c : cases) {
    const auto list = build_extension_list(c.installed, c.repository, c.providers, kOwnWebHost);
    std::vector<std::string> ids;
    for (const auto& e : list) ids.push_back(e.id);
    EXPECT_EQ(ids, c.ids) << c.what;
    // The `list.empty()` guards keep an unexpectedly empty list from indexing out of range; the
    // ids comparison has already reported that case.
    if (!c.types_of_first.empty() && !list.empty()) {
      EXPECT_EQ(list[0].supported_types, c.types_of_first) << c.what;
    }
    if (c.icon_of_first && !list.empty()) {
      EXPECT_EQ(list[0].icon_url, c.icon_of_first) << c.what;
    }
  }
}

using ExtensionListCommand = HomeTest;

TEST_F(ExtensionListCommand, RealEnginePairsSampleProvidersWithTheirPackages) {
  install("sample-java");
  install("sample-site");
  // A manifest holding only a name and a version. The engine loads no provider from it, so it can
  // appear only as a package-only entry.
  install_package("zz-unloadable", "{\"name\":\"Broken\",\"version\":7}");  // no provider in it
  auto registry = real_registry();
  start_engine();
  // get_available_extensions takes the engine client directly; `registry` only brings the real
  // engine into being on this test's port.
  const auto list = run(get_available_extensions(*engine, db, plugins, std::string(kOwnWebHost)));
  std::vector<std::string> ids;
  for (const auto& e : list) ids.push_back(e.id);
  // The Java package provides three providers, each paired with it; the unloadable package
  // follows from its manifest alone.
  EXPECT_THAT(ids, ::testing::ElementsAre("sample_java", "sample_java_failing", "sample_java_hanging", "sample_site",
                                          "broken_7"));
  EXPECT_EQ(list[0].description, "Reads the sample web site's JSON API; a provider written in Java.");
  EXPECT_EQ(list[3].supported_types, (std::vector<std::string>{"Movie", "TvSeries"}));
  // The package-only entry for version 7 reads "v7", and with no provider it reports a main page.
  EXPECT_EQ(list[4].version, "v7");
  EXPECT_TRUE(list[4].has_main_page);
}

TEST_F(ExtensionListCommand, SlowOrMissingEngineGivesPackageOnlyEntries) {
  install("sample-site");
  // A repository plugin lends its icon to the package.
  extensions::RepositoryManifest repo{"Repo", "https://repo.test/r.json", std::nullopt, {}};
  auto listed = package("sample", "Sample Site");
  listed.icon_url = "https://icons.test/s.png";
  repo.plugins.push_back(listed);
  storage::RepositoryRecord record{"Repo", repo.url, std::nullopt, 1, 1, 0};
  storage::upsert_repository(db, record, extensions::write_repository_manifest(repo));

  HttpTestServer slow_engine;
  slow_engine.route("/providers",
                    slow(500ms, 200,
                         R"j([{"name":"Sample Site","main_url":"http://x","supported_types":[],"has_main_page":false,"lang":"en"}])j"));
  // This client has build_roots(), so it could start an engine. It is expected not to, because
  // /providers does answer, only slowly.
  auto slow_client = std::make_shared<extensions::EngineClient>(runtime, slow_engine.port(), plugins, rh::test::build_roots());
  // No engine running and none to be started (no engine.jar where it looks).
  auto down_client =
      std::make_shared<extensions::EngineClient>(runtime, rh::test::free_port(), plugins, extensions::EngineSearchRoots{});
  // Both clients are expected to give the same package-only entry: one because the 500 ms answer
  // is not awaited, the other because nothing answers.
  for (auto* client : {slow_client.get(), down_client.get()}) {
    const auto list = run(get_available_extensions(*client, db, plugins, std::string(kOwnWebHost)));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Sample Site");
    EXPECT_EQ(list[0].version, "v1");
    EXPECT_TRUE(list[0].has_main_page);  // package-only, not the provider's false
    EXPECT_EQ(list[0].icon_url, "https://icons.test/s.png");
    EXPECT_EQ(list[0].language, "en");
  }
  const auto requests = slow_engine.requests();
  // Exactly one /providers request: the slow client asked once and was not retried, and the down
  // client is on another port.
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/providers"; }), 1);

  // The same stand-in answering at once is paired.
  slow_engine.route("/providers", rh::test::respond(200, R"j([{"name":"Sample Site","main_url":"http://x",)j"
                                                         R"j("supported_types":[],"has_main_page":false,"lang":"en"}])j"));
  // Re-routing the same path to an immediate answer makes the same client pair the provider. Its
  // id and has_main_page then come from the provider.
  const auto paired = run(get_available_extensions(*slow_client, db, plugins, std::string(kOwnWebHost)));
  ASSERT_EQ(paired.size(), 1u);
  EXPECT_EQ(paired[0].id, "sample_site");
  EXPECT_FALSE(paired[0].has_main_page);
}

// The list never waits for an engine start: neither where no engine can start (no start is
// even tried) nor while one is starting (here an engine that stays alive without answering, so
// the start lasts minutes). The answer time is checked only as a loose upper bound; the
// answer time itself is measured by bench/extension_list.cpp.
TEST_F(ExtensionListCommand, AnswersAtOnceWithPackageOnlyEntriesWhileNoEngineRunsOrOneIsStarting) {
  install("sample-site");
  rh::test::TempDir java_dir;
  const std::filesystem::path java_folder(java_dir.path());
  rh::test::write_dud_java(java_folder);
  // Loose by design; the check below only proves the call did not wait out an engine start.
  constexpr auto kBound = kProviderListWait + 1500ms;

  auto answer_of = [&](extensions::EngineClient& client) {
    const auto began = std::chrono::steady_clock::now();
    const auto list = run(get_available_extensions(client, db, plugins, std::string(kOwnWebHost)));
    EXPECT_LT(std::chrono::steady_clock::now() - began, kBound);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, "sample_site_1");  // package-only: the manifest's id
    EXPECT_TRUE(list[0].has_main_page);
  };

  // No engine can start (no engine.jar where it looks).
  auto down = std::make_shared<extensions::EngineClient>(runtime, rh::test::free_port(), plugins,
                                                         extensions::EngineSearchRoots{});
  // With no engine to start, the list must still answer within kBound.
  answer_of(*down);
  // last_error stays empty only if no start was attempted.
  EXPECT_EQ(down->last_error(), std::nullopt) << "no start was tried";

  // An engine is starting.
  make_engine(rh::test::roots_without_java(true, java_folder));
  std::atomic<bool> start_ended{false};
  // The client and flag are passed as parameters rather than captured. Captures live in the lambda
  // object, which is destroyed once spawn is called, while parameters are kept in the coroutine
  // frame.
  runtime.spawn([](extensions::EngineClient& e, std::atomic<bool>& ended) -> Task<void> {
    co_await extensions::ensure_running(e);
    ended = true;
  }(*engine, start_ended));
  // Waiting until a child process exists places the listing inside the start, not before it.
  ASSERT_TRUE(rh::test::eventually([&] { return engine->child_watch()->child() != nullptr; }));
  answer_of(*engine);
  // The start is still running after the answer, so the list did not wait for it.
  EXPECT_TRUE(engine->shared_start().running()) << "the start was not waited for";
  EXPECT_FALSE(start_ended);

  extensions::stop_engine(*engine);  // ends the start too
  // Stopping the engine ends the pending ensure_running, which then sets the flag.
  EXPECT_TRUE(rh::test::eventually([&] { return start_ended.load(); }));
}

}  // namespace
}  // namespace rh::catalogue::test
