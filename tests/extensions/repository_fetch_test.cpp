// Repository fetching against a loopback server: the candidate that answers, the recorded
// failures, the document shapes, plugin lists and the conversion of entries.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extensions/package_fixture.hpp"
#include "extensions/repository_fetch.hpp"

namespace rh::test {
namespace {

using extensions::PluginManifest;
using extensions::RepositoryHosts;
using extensions::RepositoryManifest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Headers given to every served JSON document so its responses carry a JSON content type.
const ServerHeaders kJson = {{"Content-Type", "application/json"}};

class RepositoryFetch : public PackagesTest {
 protected:
  // Runs the fetch coroutine to completion with default hosts, so no environment variable rewrites
  // the link.
  RepositoryManifest fetch(const std::string& link) {
    return run(extensions::fetch_repository_manifest(app->state()->plugin_manager, link, RepositoryHosts{}));
  }
  // Returns the exception message; if the fetch succeeds it records a test failure and returns an
  // empty string.
  std::string failure(const std::string& link) {
    try {
      fetch(link);
    } catch (const std::exception& e) {
      return e.what();
    }
    ADD_FAILURE() << "fetch of " << link << " succeeded";
    return {};
  }
  // Paths in the order the server received them, used to check which candidates were tried and in
  // what order.
  std::vector<std::string> requested_paths() {
    std::vector<std::string> paths;
    for (const auto& r : server.requests()) paths.push_back(r.path);
    return paths;
  }
  void serve_json(const std::string& path, const json::Value& document) {
    server.route(path, respond(200, json::dump(document), kJson));
  }
};

TEST_F(RepositoryFetch, AFileUnderMasterIsFoundOnTheBuildsBranch) {
  // Only the builds branch answers, while the link points at master.
  serve_json("/u/p/builds/repo.json",
             {{"name", "Builds"}, {"plugins", json::Value::array({entry("One", "http://x.org/one.rh3")})}});
  const RepositoryManifest repo = fetch(server.url("/u/p/master/repo.json"));
  // The manifest keeps the URL of the candidate that answered, and each plugin's repository_url is
  // that same URL.
  EXPECT_EQ(repo.url, server.url("/u/p/builds/repo.json"));
  ASSERT_EQ(repo.plugins.size(), 1u);
  EXPECT_EQ(repo.plugins[0].repository_url, repo.url);
  // The five fallback names on master come first, each requested once.
  EXPECT_THAT(requested_paths(),
              ElementsAre("/u/p/master/repo.json", "/u/p/master/KVQ.json", "/u/p/master/plugins.json",
                          "/u/p/master/RH.json", "/u/p/master/Netflix.json", "/u/p/builds/repo.json"));
}

TEST_F(RepositoryFetch, AFolderFindsTheFirstFallbackFileThatAnswers) {
  serve_json("/folder/plugins.json", json::Value::array({entry("A", "http://x.org/a.rh3")}));
  // The folder link itself is requested first, then fallback names in order until plugins.json
  // answers; RH.json and Netflix.json are never asked for.
  const RepositoryManifest repo = fetch(server.url("/folder/"));
  EXPECT_EQ(repo.url, server.url("/folder/plugins.json"));
  EXPECT_EQ(repo.name, "plugins.json");  // a root array names the repository after the URL
  EXPECT_THAT(requested_paths(), ElementsAre("/folder/", "/folder/repo.json", "/folder/KVQ.json", "/folder/plugins.json"));
}

TEST_F(RepositoryFetch, ALinkEndingInRepoGetsNoFallbackNames) {
  const std::string link = server.url("/x/repo");
  // A 404 is reported with its reason phrase after the link.
  EXPECT_EQ(failure(link), "Could not access repository at " + link + ": HTTP 404 (Not Found)");
  // Only the link itself was requested, so no fallback name was appended.
  EXPECT_THAT(requested_paths(), ElementsAre("/x/repo"));
}

TEST_F(RepositoryFetch, HtmlIsPassedOverAndNullIsARepositoryWithoutPlugins) {
  // An HTML body, even after leading white space, is skipped as a candidate rather than failing
  // the fetch.
  server.route("/h", respond(200, "  \n<!doctype html><p>hi</p>", {{"Content-Type", "text/html"}}));
  server.route("/h/repo.json", respond(200, " null\n"));
  // The body null makes a repository without plugins, named after the last path segment, with no
  // manifest version.
  const RepositoryManifest repo = fetch(server.url("/h"));
  EXPECT_EQ(repo.url, server.url("/h/repo.json"));
  EXPECT_EQ(repo.name, "repo.json");
  EXPECT_TRUE(repo.plugins.empty());
  EXPECT_EQ(repo.manifest_version, std::nullopt);

  server.route("/only-html.json", respond(200, "<html></html>"));
  // When the only candidate is HTML, its own failure message is the one reported.
  EXPECT_THAT(failure(server.url("/only-html.json")),
              testing::EndsWith(": Server returned an HTML page instead of repository JSON"));
}

TEST_F(RepositoryFetch, TheLastRecordedFailureIsReported) {
  // The first candidate drops the connection, the others answer 404.
  server.route("/m/master/index.json", [](Exchange& ex) -> boost::asio::awaitable<void> {
    ex.drop();
    co_return;
  });
  const std::string link = server.url("/m/master/index.json");
  // The report is the 404 of the last candidate, not the dropped connection of the first.
  EXPECT_EQ(failure(link), "Could not access repository at " + link + ": HTTP 404 (Not Found)");
  // Four requests: the link plus its three branch variants; index.json is not one of the fallback
  // names, so no more are added.
  EXPECT_EQ(server.requests().size(), 4u);

  server.route("/bad.json", respond(200, "{\"name\": "));
  // A truncated document fails with a JSON parse error rather than being skipped.
  EXPECT_THAT(failure(server.url("/bad.json")), HasSubstr(": JSON parse error: "));

  const std::string nowhere = "http://127.0.0.1:" + std::to_string(free_port()) + "/r.json";
  // free_port yields a port nothing listens on, so the connection itself fails.
  EXPECT_THAT(failure(nowhere), StartsWith("Could not access repository at " + nowhere + ": Network error: "));
}

TEST_F(RepositoryFetch, AnOversizeDocumentFailsLikeANetworkErrorAndTheNextCandidateIsTried) {
  // One byte over the body cap.
  server.route("/big/repo.json", generated(extensions::kRepositoryBodyCap + 1));
  serve_json("/big/KVQ.json", json::Value::array({entry("A", "http://x.org/a.rh3")}));
  // The oversize body fails that candidate, so the next fallback name, KVQ.json, is tried and
  // answers.
  EXPECT_EQ(fetch(server.url("/big/repo.json")).url, server.url("/big/KVQ.json"));

  server.route("/huge.json", generated(extensions::kRepositoryBodyCap + 1));
  // With no other candidate the oversize body is reported as a network error naming the cap.
  EXPECT_THAT(failure(server.url("/huge.json")), testing::EndsWith(": Network error: response body exceeds 16777216 bytes"));
}

TEST_F(RepositoryFetch, PluginListsAreFollowedInOrderAndBadListsContributeNothing) {
  serve_json("/lists/a.json", json::Value::array({entry("A1", "http://x.org/a1.rh3"), entry("A2", "http://x.org/a2.rh3")}));
  serve_json("/lists/object.json", {{"plugins", json::Value::array({entry("No", "http://x.org/no.rh3")})}});
  server.route("/lists/broken.json", respond(200, "[{"));
  serve_json("/repo.json", {{"name", "Lists"},
                            {"manifestVersion", 3},
                            {"pluginLists", json::Value::array({server.url("/lists/a.json"), entry("Inline", "http://x.org/i.rh3"),
                                                                 server.url("/lists/object.json"), 42,
                                                                 server.url("/lists/missing.json"),
                                                                 server.url("/lists/broken.json")})},
                            {"plugins", json::Value::array({entry("Ignored", "http://x.org/z.rh3")})}});
  // List URLs and inline entries are taken in order; a list that is an object, the number 42, a
  // 404 and broken JSON each add nothing, and "plugins" is ignored when "pluginLists" is an array.
  const RepositoryManifest repo = fetch(server.url("/repo.json"));
  std::vector<std::string> names;
  for (const auto& p : repo.plugins) names.push_back(p.name);
  EXPECT_THAT(names, ElementsAre("A1", "A2", "Inline"));
  EXPECT_EQ(repo.name, "Lists");
  EXPECT_EQ(repo.manifest_version, 3);

  // "pluginLists" that is not an array leaves "plugins" in force.
  serve_json("/plain.json", {{"name", ""}, {"pluginLists", "nope"}, {"plugins", json::Value::array({entry("P", "http://x.org/p.rh3")})}});
  const RepositoryManifest plain = fetch(server.url("/plain.json"));
  // An empty name in an object document stays empty; only a root array or null takes its name from
  // the URL.
  EXPECT_EQ(plain.name, "");
  ASSERT_EQ(plain.plugins.size(), 1u);
  EXPECT_EQ(plain.plugins[0].name, "P");
}

TEST_F(RepositoryFetch, TheBodyIsDecodedWithItsCharset) {
  // The byte 0xE9 is é in ISO-8859-1; the charset parameter must be honoured to turn it into
  // UTF-8.
  server.route("/latin.json", respond(200, std::string("{\"name\":\"Caf\xE9\"}"),
                                      {{"Content-Type", "application/json; charset=ISO-8859-1"}}));
  EXPECT_EQ(fetch(server.url("/latin.json")).name, "Caf\u00E9");
}

TEST_F(RepositoryFetch, PluginsAreMarkedInstalledAgainstThePluginsFolder) {
  fs::create_directories(plugins);
  // The package's file name differs from the entry, so the match goes by the name the package
  // declares, here ignoring letter case.
  write_file(plugins / "whatever.rh3", package_bytes("Anime World"));
  serve_json("/r.json", json::Value::array({entry("ANIME WORLD", "http://x.org/a.rh3"), entry("Other", "http://x.org/o.rh3")}));
  const RepositoryManifest repo = fetch(server.url("/r.json"));
  ASSERT_EQ(repo.plugins.size(), 2u);
  EXPECT_EQ(repo.plugins[0].status, "installed");
  EXPECT_EQ(repo.plugins[1].status, "available");
}

// One entry as JSON text and the plugin it should become.
struct EntryCase {
  std::string entry;
  std::optional<std::string> id;  // nothing: the entry is dropped
  std::string name;
  std::string plugin_url;
  std::int32_t version;
};

TEST(RepositoryEntries, EachEntryBecomesAPluginByItsKeys) {
  // The id is the name lowercased with spaces as underscores plus the version; a missing name
  // gives Unknown, internalName stands in only when name is absent, not when it has the wrong
  // kind; url, then pluginUrl, then jarUrl; a version that is not an integer within int32, such as
  // 2.0, "2" or 4294967297, falls back to 1, while -3 is kept; a non-string or empty url, no URL
  // or a non-object drops the entry.
  const std::vector<EntryCase> cases = {
      {R"({"name":"My Plugin","url":"u","version":3})", "my_plugin_3", "My Plugin", "u", 3},
      {R"({"url":"u"})", "unknown_1", "Unknown", "u", 1},
      {R"({"internalName":"Inner","pluginUrl":"p"})", "inner_1", "Inner", "p", 1},
      {R"({"name":5,"internalName":"Inner","jarUrl":"j"})", "unknown_1", "Unknown", "j", 1},
      {R"({"name":"Ä B","url":"u","version":2.0})", "ä_b_1", "Ä B", "u", 1},
      {R"({"name":"N","url":"u","version":"2"})", "n_1", "N", "u", 1},
      {R"({"name":"N","url":"u","version":4294967297})", "n_1", "N", "u", 1},
      {R"({"name":"N","url":"u","version":-3})", "n_-3", "N", "u", -3},
      {R"({"name":"N","url":"u","version":18446744073709551615})", "n_1", "N", "u", 1},
      {R"({"name":"N","url":5,"pluginUrl":"p"})", std::nullopt, "", "", 0},
      {R"({"name":"N","url":""})", std::nullopt, "", "", 0},
      {R"({"name":"N"})", std::nullopt, "", "", 0},
      {R"(["N","u"])", std::nullopt, "", "", 0},
  };
  for (const auto& c : cases) {
    // The empty third argument means no package is installed.
    const auto plugin = extensions::plugin_from_entry(json::parse_loose(c.entry), "http://repo", {});
    ASSERT_EQ(plugin.has_value(), c.id.has_value()) << c.entry;
    if (!plugin) continue;
    EXPECT_EQ(plugin->id, *c.id) << c.entry;
    EXPECT_EQ(plugin->name, c.name) << c.entry;
    EXPECT_EQ(plugin->plugin_url, c.plugin_url) << c.entry;
    EXPECT_EQ(plugin->version, c.version) << c.entry;
  }
}

TEST(RepositoryEntries, OptionalKeysAreTakenOnlyWithTheirKind) {
  const auto full = extensions::plugin_from_entry(json::parse_loose(R"({
      "name":"N","internalName":"I","url":"u","apiVersion":7,"tvTypes":["Movie",3,"Anime"],
      "iconUrl":"i","authors":["a",null],"description":"d","language":"en","fileSize":12,
      "fileHash":"h","extra":true})"),
                                                  "http://repo", {"n"});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->internal_name, "I");
  EXPECT_EQ(full->api_version, 7);
  // Non-string tvTypes and null authors are skipped, and the unknown key extra is ignored.
  EXPECT_THAT(full->tv_types, ElementsAre("Movie", "Anime"));
  EXPECT_THAT(full->authors, ElementsAre("a"));
  EXPECT_EQ(full->icon_url, "i");
  EXPECT_EQ(full->description, "d");
  EXPECT_EQ(full->language, "en");
  EXPECT_EQ(full->file_size, 12);
  EXPECT_EQ(full->file_hash, "h");
  EXPECT_EQ(full->repository_url, "http://repo");
  EXPECT_EQ(full->status, "installed");

  const auto bare = extensions::plugin_from_entry(
      json::parse_loose(R"({"name":"N","url":"u","tvTypes":"Movie","fileSize":1.5,"iconUrl":null})"), "r", {});
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->tv_types.empty());
  EXPECT_EQ(bare->file_size, std::nullopt);
  EXPECT_EQ(bare->icon_url, std::nullopt);
  EXPECT_EQ(bare->status, "available");
}

}  // namespace
}  // namespace rh::test
