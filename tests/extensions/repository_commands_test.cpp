// The repository commands through the dispatcher, against repositories on a loopback server
// and a real database file: add, list, fetch, sync and delete, with and without packages.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "extensions/package_fixture.hpp"

namespace rh::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Headers given to every served manifest so its responses carry a JSON content type.
const ServerHeaders kJson = {{"Content-Type", "application/json"}};

// A repository document whose name can be changed and which can be made unreachable.
struct LiveRepository {
  // Read by the handler without taking the mutex, so it is atomic; clearing it makes every later
  // request answer 503, which sync must treat as unreachable.
  std::atomic<bool> up{true};
  std::string name;
  json::Value plugins = json::Value::array();
  // Guards name and plugins, which the test edits after the repository was added while the handler
  // may be reading them to build a body.
  std::mutex mutex;

  // The coroutine captures this, so the LiveRepository must outlive the route; the sync test keeps
  // each one behind a unique_ptr so its address stays fixed as the vector grows, since a mutex
  // cannot be moved anyway.
  Handler handler() {
    return [this](Exchange& ex) -> boost::asio::awaitable<void> {
      if (!up) {
        co_await ex.reply(503, "down");
        co_return;
      }
      // The body is built under the lock and sent after it is released, so the lock is never held
      // across the co_await.
      std::string body;
      {
        std::lock_guard lock(mutex);
        body = json::dump(json::Value{{"name", name}, {"manifestVersion", 2}, {"plugins", plugins}});
      }
      co_await ex.reply(200, body, kJson);
    };
  }
};

class RepositoryCommands : public PackagesTest {
 protected:
  // The whole repositories table as the get_repositories command returns it, in its order.
  json::Value rows() { return app->value_of("get_repositories"); }
  std::vector<std::string> row_names() {
    std::vector<std::string> names;
    for (const auto& r : rows()) names.push_back(r["name"].get<std::string>());
    return names;
  }
  // The document has no manifestVersion key, and the route answers the same body on every request.
  void serve(const std::string& path, const std::string& name, json::Value plugin_list) {
    server.route(path, respond(200, json::dump(json::Value{{"name", name}, {"plugins", std::move(plugin_list)}}), kJson));
  }
  // An entry whose package URL ends in the name plus .rh3; an empty internal name leaves the
  // internalName key out altogether.
  static json::Value named(const std::string& name, const std::string& internal) {
    json::Value e = entry(name, "http://x.org/" + name + ".rh3");
    if (!internal.empty()) e["internalName"] = internal;
    return e;
  }
};

TEST_F(RepositoryCommands, AddStoresTheUrlThatAnsweredAndDeletingUsesIt) {
  // Only the fallback file is routed, so the folder link itself fails and /folder/repo.json is the
  // candidate that answers.
  server.route("/folder/repo.json", respond(200, R"({"name":"Folder Repo","manifestVersion":2,"plugins":[]})", kJson));
  // The answer reports the manifestVersion of the document (2), while the stored row read back
  // below reports 1.
  const json::Value added = app->value_of("add_repository", {{"url", server.url("/folder")}});
  EXPECT_EQ(added["url"], server.url("/folder/repo.json"));
  EXPECT_EQ(added["name"], "Folder Repo");
  EXPECT_EQ(added["manifest_version"], 2);
  EXPECT_TRUE(added["icon_url"].is_null());
  EXPECT_EQ(added["plugin_count"], 0);

  const json::Value listed = rows();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["url"], server.url("/folder/repo.json"));
  EXPECT_EQ(listed[0]["manifest_version"], 1);  // not stored

  // The typed link is not the key; the stored URL is.
  EXPECT_EQ(app->value_of("delete_repository", {{"url", server.url("/folder")}, {"deletePlugins", false}}), nullptr);
  // Deleting a URL with no stored row resolves to null and changes nothing.
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_EQ(app->value_of("delete_repository", {{"url", server.url("/folder/repo.json")}, {"deletePlugins", false}}),
            nullptr);
  EXPECT_THAT(rows(), IsEmpty());
}

// The add answers the listing it fetched, so the page needs no fetch of its own. That the add
// itself asks the repository once is what the back end always did: the repeated requests were
// the page's, and the page's tests hold that one add asks once (pluginActions.test.ts, and
// addons.test.mjs in Chromium, which counts the program's loads).
TEST_F(RepositoryCommands, AnAddAnswersTheListingItFetched) {
  // Two plugins without internal names, so the listing should hold both in document order.
  serve("/listed.json", "Listed", json::Value::array({named("One", ""), named("Two", "")}));
  const json::Value added = app->value_of("add_repository", {{"url", server.url("/listed.json")}});
  EXPECT_EQ(added["name"], "Listed");
  EXPECT_EQ(added["plugin_count"], 2);
  ASSERT_TRUE(added.contains("plugins"));
  ASSERT_EQ(added["plugins"].size(), 2u);
  EXPECT_EQ(added["plugins"][0]["name"], "One");
  // Nothing is in the plugins folder, so every listed plugin is available rather than installed.
  EXPECT_EQ(added["plugins"][1]["status"], "available");
  // The stored row is the record alone.
  EXPECT_FALSE(rows()[0].contains("plugins"));
}

TEST_F(RepositoryCommands, TheGivenNameIsKeptAsTypedUnlessItIsBlank) {
  serve("/r.json", "Own Name", json::Value::array({named("A", "")}));
  // A name made only of white space counts as blank, so the document's own name is used.
  EXPECT_EQ(app->value_of("add_repository", {{"url", server.url("/r.json")}, {"name", " \t"}})["name"], "Own Name");
  // Any other name is kept with its spaces, not trimmed.
  EXPECT_EQ(app->value_of("add_repository", {{"url", server.url("/r.json")}, {"name", " Mine "}})["name"], " Mine ");
  // Adding again replaced the row.
  EXPECT_THAT(row_names(), ElementsAre(" Mine "));
  // The row's plugin_count comes from the one entry in the served document.
  EXPECT_EQ(rows()[0]["plugin_count"], 1);
}

TEST_F(RepositoryCommands, FetchStoresNothingAndFailuresNameTheNormalisedLink) {
  serve("/r.json", "R", json::Value::array({named("A", "")}));
  // fetch_repository answers the manifest in its written form; manifest_version is null because
  // the served document has no manifestVersion.
  const json::Value manifest = app->value_of("fetch_repository", {{"url", server.url("/r.json")}});
  // rfind with position 0 is true only when the dump starts with this prefix, so key order and
  // compact output are checked without spelling out every plugin field.
  EXPECT_EQ(json::dump(manifest).rfind(R"({"name":"R","url":")" + server.url("/r.json") + R"(","manifest_version":null,"plugins":[{)", 0),
            0u);
  EXPECT_EQ(manifest["plugins"][0]["status"], "available");
  EXPECT_THAT(rows(), IsEmpty());

  // free_port yields a port nothing listens on, so the connection fails; the link has no scheme.
  const std::string link = "127.0.0.1:" + std::to_string(free_port()) + "/repo";
  const std::string error = app->error_of("add_repository", {{"url", "  " + link}});
  EXPECT_EQ(error.rfind("Could not access repository at https://" + link + ": Network error: ", 0), 0u) << error;
  EXPECT_THAT(rows(), IsEmpty());
}

TEST_F(RepositoryCommands, ShortLinksGoThroughTheConfiguredService) {
  serve("/real/repo.json", "Behind A Short Link", json::Value::array());
  // The short-link service is played by the same server, which redirects /abc to the real
  // manifest.
  server.route("/abc", redirect(server.url("/real/repo.json")));
  ::setenv("REELHARBOUR_SHORTLINK_URL", server.url("").c_str(), 1);
  const json::Value added = app->value_of("add_repository", {{"url", "!abc"}});
  ::unsetenv("REELHARBOUR_SHORTLINK_URL");
  EXPECT_EQ(added["name"], "Behind A Short Link");
  // The stored URL is the short link itself, not the address the redirect led to.
  EXPECT_EQ(added["url"], server.url("/abc"));
}

TEST_F(RepositoryCommands, SyncRefreshesReachableRepositoriesAndKeepsTheOthers) {
  // With no repositories stored, sync answers an empty array.
  EXPECT_EQ(app->value_of("sync_repositories"), json::Value::array());
  std::vector<std::unique_ptr<LiveRepository>> repos;
  for (const std::string name : {"One", "Two", "Three"}) {
    auto repo = std::make_unique<LiveRepository>();
    repo->name = name;
    repo->plugins = json::Value::array({named(name + " Plugin", "")});
    server.route("/" + name + ".json", repo->handler());
    // Each repository is added under a given name, so a refreshed row can be told from one left
    // alone.
    app->value_of("add_repository", {{"url", server.url("/" + name + ".json")}, {"name", "Given " + name}});
    repos.push_back(std::move(repo));
  }
  // After the adds, each document gets a new name and a second plugin, which only a successful
  // refresh can bring into the rows.
  for (auto& repo : repos) {
    std::lock_guard lock(repo->mutex);
    repo->name += " v2";
    repo->plugins.push_back(named("Extra", ""));
  }
  repos[1]->up = false;

  // Rows are keyed by URL because the test does not rely on the order sync answers in.
  const json::Value synced = app->value_of("sync_repositories");
  ASSERT_EQ(synced.size(), 3u);
  std::map<std::string, std::pair<std::string, int>> by_url;
  for (const auto& r : synced) by_url[r["url"]] = {r["name"], r["plugin_count"]};
  EXPECT_EQ(by_url[server.url("/One.json")], std::make_pair(std::string("One v2"), 2));
  // The unreachable repository keeps its stored row: the given name and its single plugin, not the
  // document's new name.
  EXPECT_EQ(by_url[server.url("/Two.json")], std::make_pair(std::string("Given Two"), 1));
  EXPECT_EQ(by_url[server.url("/Three.json")], std::make_pair(std::string("Three v2"), 2));
}

TEST_F(RepositoryCommands, DeletingARepositoryRemovesItsPluginsAndTheLastOneEverything) {
  // A has internal names, one containing a space, while B has none.
  serve("/a.json", "A", json::Value::array({named("Alpha", "ALPHA"), named("Beta", "Beta Internal")}));
  serve("/b.json", "B", json::Value::array({named("Gamma", "")}));
  app->value_of("add_repository", {{"url", server.url("/a.json")}});
  app->value_of("add_repository", {{"url", server.url("/b.json")}});
  fs::create_directories(plugins);
  // Alpha and Beta_Internal belong to A, Gamma to B, and Sideloaded to no repository.
  for (const char* f : {"Alpha.rh3", "Beta_Internal.rh3", "Gamma.rh3", "Sideloaded.rh3"}) write_file(plugins / f, "x");

  EXPECT_EQ(app->value_of("delete_repository", {{"url", server.url("/a.json")}}), nullptr);
  // Only A's packages go: the one named after Alpha and the one named after Beta's internal name
  // with the space as an underscore.
  EXPECT_THAT(folder_names(plugins), ElementsAre("Gamma.rh3", "Sideloaded.rh3"));
  EXPECT_THAT(row_names(), ElementsAre("B"));

  // The last repository: every package goes, the sideloaded one too.
  EXPECT_EQ(app->value_of("delete_repository", {{"url", server.url("/b.json")}}), nullptr);
  // Removing the last repository empties the plugins folder, the sideloaded package included.
  EXPECT_THAT(folder_names(plugins), IsEmpty());
  EXPECT_THAT(rows(), IsEmpty());
}

TEST_F(RepositoryCommands, DeletingAUrlThatIsNotStoredRemovesNoPackage) {
  fs::create_directories(plugins);
  write_file(plugins / "Sideloaded.rh3", "x");
  // No row is stored, so this is not the last repository going, and the sideloaded package must
  // stay.
  EXPECT_EQ(app->value_of("delete_repository", {{"url", "https://never.added/repo.json"}}), nullptr);
  EXPECT_THAT(folder_names(plugins), ElementsAre("Sideloaded.rh3"));
}

TEST_F(RepositoryCommands, DeleteAllKeepsPackagesOnlyWhenAsked) {
  serve("/a.json", "A", json::Value::array({named("Alpha", "")}));
  serve("/b.json", "B", json::Value::array());
  fs::create_directories(plugins);
  write_file(plugins / "Alpha.rh3", "x");
  // Other.jar matches no entry of any repository.
  write_file(plugins / "Other.jar", "x");

  app->value_of("add_repository", {{"url", server.url("/a.json")}});
  app->value_of("add_repository", {{"url", server.url("/b.json")}});
  // With deletePlugins false every row goes but both packages stay.
  EXPECT_EQ(app->value_of("delete_all_repositories", {{"deletePlugins", false}}), nullptr);
  EXPECT_THAT(rows(), IsEmpty());
  EXPECT_THAT(folder_names(plugins), ElementsAre("Alpha.rh3", "Other.jar"));

  app->value_of("add_repository", {{"url", server.url("/a.json")}});
  // Without the argument, packages are deleted too, Other.jar included, even though only A was
  // stored this time.
  EXPECT_EQ(app->value_of("delete_all_repositories"), nullptr);
  EXPECT_THAT(rows(), IsEmpty());
  EXPECT_THAT(folder_names(plugins), IsEmpty());
}

// Another program holds the engine port, so the engine can be neither stopped nor started:
// the repositories and their packages go all the same, and the commands resolve.
TEST_F(RepositoryCommands, DeletingRepositoriesWhileAnotherProgramHoldsTheEnginePort) {
  serve("/a.json", "A", json::Value::array({named("Alpha", "")}));
  serve("/b.json", "B", json::Value::array({named("Gamma", "")}));
  fs::create_directories(plugins);
  // Refills the folder so the delete-all round below starts from the same packages.
  auto put_packages = [&] {
    for (const char* f : {"Alpha.rh3", "Gamma.rh3", "Sideloaded.jar"}) write_file(plugins / f, "x");
  };
  put_packages();
  app->value_of("add_repository", {{"url", server.url("/a.json")}});
  app->value_of("add_repository", {{"url", server.url("/b.json")}});
  // Holds the engine's port for the rest of the test, so the engine cannot be started again once
  // stopped.
  ForeignListener holder(engine->port());

  // A package of Alpha that cannot be deleted (a folder) asks for the engine to be stopped.
  fs::create_directories(plugins / "alpha.rh3" / "inside");
  EXPECT_EQ(app->value_of("delete_repository", {{"url", server.url("/a.json")}}), nullptr);
  EXPECT_THAT(row_names(), ElementsAre("B"));
  // The directory survives and the command still resolves, while the row and the file Alpha.rh3
  // are gone.
  EXPECT_THAT(folder_names(plugins), ElementsAre("Gamma.rh3", "Sideloaded.jar", "alpha.rh3"));
  // Removed by the test so that the next delete can empty the folder.
  fs::remove_all(plugins / "alpha.rh3");
  // The last one: every package goes, which needs the engine stopped.
  EXPECT_EQ(app->value_of("delete_repository", {{"url", server.url("/b.json")}}), nullptr);
  EXPECT_THAT(rows(), IsEmpty());
  EXPECT_THAT(folder_names(plugins), IsEmpty());

  put_packages();
  app->value_of("add_repository", {{"url", server.url("/a.json")}});
  app->value_of("add_repository", {{"url", server.url("/b.json")}});
  EXPECT_EQ(app->value_of("delete_all_repositories"), nullptr);
  EXPECT_THAT(rows(), IsEmpty());
  EXPECT_THAT(folder_names(plugins), IsEmpty());
  // The engine records why it could not start: its port is taken by the foreign listener.
  ASSERT_TRUE(engine->last_error());
  EXPECT_THAT(*engine->last_error(), ::testing::HasSubstr("is in use by another program"));
}

}  // namespace
}  // namespace rh::test
