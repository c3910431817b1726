// The whole chain with the real engine: a repository on a loopback server offers the sample
// package built by the engine build; adding the repository and installing the package makes
// the engine list the provider and find the sample site's titles, and deleting the package
// takes the provider away again.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extensions/engine_process.hpp"
#include "extensions/package_fixture.hpp"
#include "extensions/package_install.hpp"

namespace rh::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kProvider = "Sample Site";

std::vector<std::string> provider_names(const std::vector<extensions::EngineProviderInfo>& providers) {
  std::vector<std::string> names;
  for (const auto& p : providers) names.push_back(p.name);
  return names;
}

std::vector<std::string> title_names(const std::string& search_reply) {
  std::vector<std::string> names;
  for (const auto& item : json::parse_loose(search_reply)) names.push_back(item.at("name").get<std::string>());
  return names;
}

TEST_F(EngineTest, ARepositoryPackageIsInstalledSearchedAndDeleted) {
  HttpTestServer repository;
  const std::string package = read_file(sample_package("sample-site"));
  repository.route("/packages/sample-site.rh3", respond(200, package));
  const json::Value document{
      {"name", "Fixture Repository"},
      {"plugins", json::Value::array({json::Value{{"name", kProvider},
                                                  {"url", repository.url("/packages/sample-site.rh3")},
                                                  {"version", 1},
                                                  {"fileHash", extensions::sha256_hex(package)}}})}};
  repository.route("/fixture/repo.json", respond(200, json::dump(document), {{"Content-Type", "application/json"}}));

  // A running engine with another package, so that it starts without waiting for providers.
  install("sample-java");
  make_engine();
  ASSERT_TRUE(run(extensions::ensure_running(*engine)));
  TempDir home;
  AppUnderTest app(runtime, fs::path(home.path()), engine, plugins);
  EXPECT_THAT(provider_names(run(engine->list_providers())), Not(Contains(kProvider)));

  // Add the repository: its one plugin is offered, not installed.
  const json::Value added = app.value_of("add_repository", {{"url", repository.url("/fixture")}});
  EXPECT_EQ(added["url"], repository.url("/fixture/repo.json"));
  EXPECT_EQ(added["plugin_count"], 1);
  const json::Value manifest = app.value_of("fetch_repository", {{"url", repository.url("/fixture/repo.json")}});
  ASSERT_EQ(manifest["plugins"].size(), 1u);
  EXPECT_EQ(manifest["plugins"][0]["status"], "available");

  // Install it: the engine reloads and lists the provider, and its search finds the site's titles.
  const json::Value saved = app.value_of("install_plugin", {{"manifest", manifest["plugins"][0]}});
  EXPECT_EQ(saved, (plugins / "Sample_Site.rh3").string());
  EXPECT_THAT(provider_names(run(engine->list_providers())), Contains(kProvider));
  const json::Value query{{"provider", kProvider}, {"query", "harbour"}};
  EXPECT_THAT(title_names(run(engine->post("/search", query, "Engine search error: "))), Contains("Moonlit Harbour"));
  EXPECT_EQ(app.value_of("fetch_repository", {{"url", repository.url("/fixture/repo.json")}})["plugins"][0]["status"],
            "installed");

  // Delete it: the file is gone, the engine no longer lists it, and a search for it finds nothing.
  EXPECT_EQ(app.value_of("delete_plugin", {{"name", kProvider}}), nullptr);
  EXPECT_FALSE(fs::exists(plugins / "Sample_Site.rh3"));
  EXPECT_THAT(provider_names(run(engine->list_providers())), Not(Contains(kProvider)));
  try {
    const std::string reply = run(engine->post("/search", query, "Engine search error: "));
    ADD_FAILURE() << "the deleted provider still searched: " << reply;
  } catch (const std::exception& e) {
    EXPECT_THAT(e.what(), HasSubstr("Provider not found"));
  }
  EXPECT_TRUE(engine->ready().load());
}

}  // namespace
}  // namespace rh::test
