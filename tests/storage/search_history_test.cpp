/*
 * Checks the search history rows: adding keyed by key, listing newest first with an optional limit
 * that defaults to 20, removing by key, and clearing. Kinds are stored in the types column as a
 * compact JSON array of names. Several tests write that column or searched_at directly on the
 * connection to show that an unreadable kinds value lists as no kinds, while a non-integer time
 * makes the read throw.
 */
#include "storage/search_history.hpp"

#include "storage_fixture.hpp"

namespace rh::storage::test {
namespace {

using catalogue::TvType;

// The fields follow SearchHistoryItem's declaration order: the first is left empty for the
// database to fill (the first row reads back 1), then text, time, kinds and key.
SearchHistoryItem search(std::string key, std::string text, std::int64_t at,
                         std::vector<TvType> types = {}) {
  return {std::nullopt, std::move(text), at, std::move(types), std::move(key)};
}

using SearchHistory = StorageTest;

// Re-adding key "k" keeps the first text "dune" and its first field 1 but takes time 200 and the
// new kinds; at 200 it lists before "other" at 150.
TEST_F(SearchHistory, SameKeyKeepsItsTextAndTakesTheNewTimeAndKinds) {
  add_search_history(db, search("k", "dune", 100, {TvType::Movie}));
  add_search_history(db, search("other", "x", 150));
  add_search_history(db, search("k", "Dune 2", 200, {TvType::Anime, TvType::TvSeries}));
  auto list = get_search_history(db, std::nullopt);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (SearchHistoryItem{1, "dune", 200, {TvType::Anime, TvType::TvSeries}, "k"}));
  EXPECT_EQ(list[1].key, "other");
  EXPECT_TRUE(list[1].types.empty());
}

TEST_F(SearchHistory, KindsAreStoredAsCompactJson) {
  add_search_history(db, search("a", "t", 1, {TvType::Movie, TvType::Other}));
  add_search_history(db, search("b", "t", 2));
  // The arrays carry no spaces, so joining the two rows with a space gives exactly the expected
  // text.
  EXPECT_EQ(db.with_connection([](SQLite::Database& c) {
    return c.execAndGet("SELECT group_concat(types, ' ') FROM search_history").getString();
  }), R"(["Movie","Other"] [])");
}

TEST_F(SearchHistory, UnreadableStoredKindsListAsEmpty) {
  add_search_history(db, search("k", "t", 1));
  struct Case {
    const char* stored;
    std::vector<TvType> expected;
  };
  // A non-array, an array of non-strings, trailing text, a cut-off array and an empty string all
  // read as no kinds. Surrounding whitespace is accepted, an object whose key names a kind reads
  // as that kind, and the unknown name "Movies" reads as Other.
  const Case cases[] = {
      {R"("Movie")", {}},
      {R"([1])", {}},
      {R"(["Movie"] x)", {}},
      {R"(["Movie")", {}},
      {"", {}},
      {R"(  [ "Anime" ]  )", {TvType::Anime}},
      {R"([{"Cartoon":null},"Movies"])", {TvType::Cartoon, TvType::Other}},
  };
  for (const auto& c : cases) {
    db.with_connection([&](SQLite::Database& conn) {
      // The value is bound as a text parameter, so even the empty string is stored as text.
      SQLite::Statement s(conn, "UPDATE search_history SET types = ?1");
      s.bind(1, std::string(c.stored));
      s.exec();
    });
    EXPECT_EQ(get_search_history(db, 20).at(0).types, c.expected) << c.stored;
  }
  db.with_connection([](SQLite::Database& conn) {
    // A text time, unlike bad kinds, makes the listing throw.
    conn.exec("UPDATE search_history SET searched_at = 'soon'");
  });
  EXPECT_THROW(get_search_history(db, 20), database_error);
}

TEST_F(SearchHistory, LimitsDefaultTo20) {
  // 25 items with times 0 to 24 under distinct keys, so none replaces another.
  for (int i = 0; i < 25; ++i) add_search_history(db, search("k" + std::to_string(i), "t", i));
  EXPECT_EQ(get_search_history(db, std::nullopt).size(), 20u);
  // A limit of 0 answers nothing, not the default.
  EXPECT_EQ(get_search_history(db, 0).size(), 0u);
  // The newest, at time 24, comes first.
  EXPECT_EQ(get_search_history(db, 3).at(0).searched_at, 24);
  // The largest limit is accepted and answers all 25 rows.
  EXPECT_EQ(get_search_history(db, UINT64_MAX).size(), 25u);
}

TEST_F(SearchHistory, RemovingAndClearing) {
  add_search_history(db, search("a", "t", 1));
  add_search_history(db, search("b", "t", 2));
  // Removing a key that is not stored is not an error.
  remove_search_history_item(db, "missing");
  remove_search_history_item(db, "a");
  ASSERT_EQ(get_search_history(db, 20).size(), 1u);
  clear_search_history(db);
  EXPECT_TRUE(get_search_history(db, 20).empty());
}

}  // namespace
}  // namespace rh::storage::test
