/*
 * Exercises the repository rows of the storage layer on a fresh database per test: upserting keyed
 * by URL, listing newest first, reading back the stored manifest text, deleting, and gathering
 * plugin names across all manifests through a reader the caller passes in. Raw SQL from the
 * fixture plants column values the product never writes, showing which bad values a read tolerates
 * and which make it throw database_error. The last test installs an SQLite progress handler to
 * interrupt a read midway and checks that the listing fails whole rather than answering with part
 * of the rows.
 */
#include "storage/repository_rows.hpp"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "storage_fixture.hpp"

namespace rh::storage::test {
namespace {

RepositoryRecord repo(std::string url, std::int64_t added_at) {
  RepositoryRecord r;
  r.name = "Repo " + url;
  r.url = std::move(url);
  r.plugin_count = 2;
  r.added_at = added_at;
  return r;
}

// Stands in for the manifest reader: the names of the "plugins" array, which must exist.
std::vector<std::string> plugin_names(const std::string& text) {
  std::vector<std::string> names;
  // nlohmann's parse throws on text that is not JSON, at throws when "plugins" is missing, and get
  // throws on a non-string element; the broken-manifest cases below depend on these throws to mark
  // a manifest unreadable.
  const auto manifest = nlohmann::json::parse(text);
  for (const auto& p : manifest.at("plugins")) {
    names.push_back(p.get<std::string>());
  }
  return names;
}

using RepositoryRows = StorageTest;

// The second upsert on the same URL leaves one row whose columns all come from the second record:
// its unset icon_url clears the first icon, so an upsert replaces fields rather than merging them.
TEST_F(RepositoryRows, UpsertReplacesEveryColumnButTheUrl) {
  auto first = repo("https://a", 100);
  first.icon_url = "https://a/icon.png";
  upsert_repository(db, first, R"({"plugins":["x"]})");

  auto second = repo("https://a", 500);
  second.name = "Renamed";
  second.plugin_count = 9;
  upsert_repository(db, second, R"({"plugins":["y"]})");

  auto list = list_repositories(db);
  ASSERT_EQ(list.size(), 1u);
  // The listing reports manifest_version 1 for every row, so the expectation is the input with
  // only that field set.
  auto expected = second;
  expected.manifest_version = 1;
  EXPECT_EQ(list[0], expected);  // icon cleared, count and time replaced
  EXPECT_EQ(get_repository_manifest_json(db, "https://a"),
            std::optional<std::string>(R"({"plugins":["y"]})"));
}

TEST_F(RepositoryRows, ListsNewestFirstWithVersionOne) {
  // Inserted out of order (100, 300, 200); the listing orders by added_at descending and so must
  // answer 300, 200, 100.
  for (std::int64_t at : {100, 300, 200}) {
    upsert_repository(db, repo("u" + std::to_string(at), at), "{}");
  }
  std::vector<std::int64_t> times;
  for (const auto& r : list_repositories(db)) {
    times.push_back(r.added_at);
    EXPECT_EQ(r.manifest_version, std::optional<std::int32_t>(1));
  }
  EXPECT_EQ(times, (std::vector<std::int64_t>{300, 200, 100}));
}

TEST_F(RepositoryRows, UnreadablePluginCountListsAsZeroButOtherColumnsFail) {
  upsert_repository(db, repo("u", 1), "{}");
  // A NULL, a real, a text and a negative value each list as a count of 0; the UPDATE has no
  // WHERE, which is fine because the table holds one row.
  for (const char* count : {"NULL", "2.5", "'many'", "-3"}) {
    raw(std::string("UPDATE repositories SET plugin_count = ") + count);
    EXPECT_EQ(list_repositories(db).at(0).plugin_count, 0u) << count;
  }
  // A non-integer added_at, unlike plugin_count, makes the whole listing throw.
  raw("UPDATE repositories SET added_at = 'later'");
  EXPECT_THROW(list_repositories(db), database_error);
}

TEST_F(RepositoryRows, LookupAndDeletionOfMissingUrlsAreNoFailure) {
  // A missing URL answers nullopt, and deleting it is not an error either.
  EXPECT_EQ(get_repository_manifest_json(db, "nowhere"), std::nullopt);
  delete_repository(db, "nowhere");
  upsert_repository(db, repo("a", 1), "{}");
  upsert_repository(db, repo("b", 2), "{}");
  delete_repository(db, "a");
  ASSERT_EQ(list_repositories(db).size(), 1u);
  delete_all_repositories(db);
  EXPECT_TRUE(list_repositories(db).empty());
}

TEST_F(RepositoryRows, PluginsOfAllReadableManifests) {
  // With no rows the result is empty rather than an error.
  EXPECT_TRUE(get_all_repository_plugins(db, plugin_names).empty());
  upsert_repository(db, repo("a", 1), R"({"plugins":["a1","a2","a3"]})");
  upsert_repository(db, repo("b", 2), R"({"plugins":["b1","b2"]})");
  auto all = get_all_repository_plugins(db, plugin_names);
  EXPECT_EQ(all.size(), 5u);
  // grouped by repository, in stored order
  EXPECT_TRUE((all == std::vector<std::string>{"a1", "a2", "a3", "b1", "b2"}) ||
              (all == std::vector<std::string>{"b1", "b2", "a1", "a2", "a3"}));

  // Each broken value in turn replaces only repository a's manifest; b's plugins are still listed,
  // so an unreadable manifest is skipped rather than failing the call.
  for (const char* broken : {"'not json'", R"('{"name":"x"}')", "X'00FF'", "CAST(X'FF' AS TEXT)"}) {
    raw(std::string("UPDATE repositories SET manifest_json = ") + broken + " WHERE url = 'a'");
    EXPECT_EQ(get_all_repository_plugins(db, plugin_names),
              (std::vector<std::string>{"b1", "b2"}))
        << broken;
  }
}

TEST_F(RepositoryRows, PluginListingFailsRatherThanAnswerPartly) {
  for (int i = 0; i < 200; ++i) {
    upsert_repository(db, repo("u" + std::to_string(i), i), R"({"plugins":["p"]})");
  }
  // Interrupt the statement once it has run a while: some rows have been read by then.
  static int budget;
  budget = 400;
  db.with_connection([](SQLite::Database& conn) {
    sqlite3_progress_handler(
        conn.getHandle(), 1, [](void*) { return --budget < 0 ? 1 : 0; }, nullptr);
  });
  try {
    get_all_repository_plugins(db, plugin_names);
    ADD_FAILURE() << "a partial list was answered";
  } catch (const database_error& e) {
    // "interrupted" is SQLite's own error text for an interrupted statement, passed through
    // unchanged.
    EXPECT_STREQ(e.what(), "interrupted");
  }
  // The handler is removed so the next read runs to the end: 200 repositories with one plugin each
  // give 200 names.
  db.with_connection([](SQLite::Database& conn) {
    sqlite3_progress_handler(conn.getHandle(), 0, nullptr, nullptr);
  });
  EXPECT_EQ(get_all_repository_plugins(db, plugin_names).size(), 200u);

  // Without the table the read throws instead of answering an empty list.
  raw("DROP TABLE repositories");
  EXPECT_THROW(get_all_repository_plugins(db, plugin_names), database_error);
}

}  // namespace
}  // namespace rh::storage::test
