/*
 * Exercises the watch-history store on a database from the StorageTest fixture, whose raw() runs
 * SQL directly so a test can damage rows. A save updates the row with the same media, season and
 * episode, or adds a row when a number is missing. Lists come back newest first or, for one media,
 * by season and episode. Reading rejects any stored value of the wrong kind with a database_error.
 * The helpers build an item with fixed fields and reduce results to their times.
 */
#include "storage/watch_history.hpp"

#include "storage_fixture.hpp"

namespace rh::storage::test {
namespace {

// Fixed provider, title, position and duration, so each test sets only what it varies.
WatchHistoryItem episode(std::string media_id, std::optional<int> season,
                         std::optional<int> episode_num, std::int64_t at) {
  WatchHistoryItem item;
  item.media_id = std::move(media_id);
  item.provider_id = "prov";
  item.title = "Title";
  item.season_num = season;
  item.episode_num = episode_num;
  item.position_ms = 1000;
  item.duration_ms = 60000;
  item.last_watched_at = at;
  return item;
}

// Each test gives its rows distinct times, so this list shows which rows came back and in what
// order.
std::vector<std::int64_t> times_of(const std::vector<WatchHistoryItem>& items) {
  std::vector<std::int64_t> out;
  for (const auto& i : items) out.push_back(i.last_watched_at);
  return out;
}

using WatchHistory = StorageTest;

// A save with the same media, season and episode updates the one row. Title, position, duration,
// time and completion take the new values, while provider_id and episode_name keep the first ones
// and the given id is ignored.
TEST_F(WatchHistory, SecondSaveOfAnEpisodeUpdatesTheRowAndKeepsItsIdentityFields) {
  auto first = episode("m1", 1, 3, 100);
  first.poster_url = "http://p/1.jpg";
  first.episode_name = "Pilot";
  save_watch_progress(db, first);

  auto second = episode("m1", 1, 3, 200);
  second.provider_id = "other";
  second.title = "New Title";
  second.episode_name = "Renamed";
  second.position_ms = 5000;
  second.duration_ms = 70000;
  second.is_completed = true;
  second.id = 999;  // ignored
  save_watch_progress(db, second);

  auto rows = get_watch_history(db, 10);
  ASSERT_EQ(rows.size(), 1u);
  const auto& row = rows[0];
  EXPECT_EQ(row.id, std::optional<std::int64_t>(1));
  EXPECT_EQ(row.provider_id, "prov");
  EXPECT_EQ(row.episode_name, std::optional<std::string>("Pilot"));
  EXPECT_EQ(row.title, "New Title");
  EXPECT_EQ(row.poster_url, std::optional<std::string>("http://p/1.jpg"));
  EXPECT_EQ(row.position_ms, 5000);
  EXPECT_EQ(row.duration_ms, 70000);
  EXPECT_EQ(row.last_watched_at, 200);
  EXPECT_TRUE(row.is_completed);

  auto third = episode("m1", 1, 3, 300);
  third.poster_url = "http://p/2.jpg";
  save_watch_progress(db, third);
  EXPECT_EQ(get_watch_history(db, 10).at(0).poster_url,
            std::optional<std::string>("http://p/2.jpg"));
  // Completion has no keep-when-absent rule like the poster's: the third save's default false
  // replaces true.
  EXPECT_FALSE(get_watch_history(db, 10).at(0).is_completed);
}

// When season or episode is missing, each save inserts a new row; get_media_progress returns the
// newest, and removal deletes every row of the media.
TEST_F(WatchHistory, SavesWithAMissingNumberAlwaysAddARow) {
  struct Case {
    std::optional<int> season, episode;
  };
  for (const Case& c : {Case{std::nullopt, std::nullopt}, Case{1, std::nullopt},
                        Case{std::nullopt, 4}}) {
    clear_watch_history(db);
    save_watch_progress(db, episode("film", c.season, c.episode, 100));
    save_watch_progress(db, episode("film", c.season, c.episode, 200));
    auto rows = get_watch_history(db, 10);
    EXPECT_EQ(times_of(rows), (std::vector<std::int64_t>{200, 100}));
    EXPECT_EQ(get_media_progress(db, "film")->last_watched_at, 200);
    remove_watch_history_item(db, "film");
    EXPECT_TRUE(get_watch_history(db, 10).empty());
  }
}

TEST_F(WatchHistory, ReadBackEqualsWhatWasSaved) {
  auto item = episode("m", 2, 7, 42);
  item.poster_url = "p";
  item.episode_name = "Seven";
  item.is_completed = true;
  save_watch_progress(db, item);
  // The first row of an empty table gets id 1, so with that set the whole item must read back
  // unchanged.
  item.id = 1;
  EXPECT_EQ(get_media_progress(db, "m"), std::optional<WatchHistoryItem>(item));
  EXPECT_EQ(get_media_progress(db, "nothing"), std::nullopt);
}

// An id on the saved item picks no row: b is added as row 6, and row 5 still holds a's fifth
// episode.
TEST_F(WatchHistory, SavedIdNeverTouchesThatRow) {
  for (int e = 1; e <= 5; ++e) save_watch_progress(db, episode("a", 1, e, e));
  auto item = episode("b", 1, 1, 10);
  item.id = 5;
  save_watch_progress(db, item);
  // Without a title the media's rows come back by season, then episode, so rows[4] is episode 5.
  auto rows = get_media_watch_history(db, "a", std::nullopt);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[4].id, std::optional<std::int64_t>(5));
  EXPECT_EQ(rows[4].media_id, "a");
  EXPECT_EQ(get_media_progress(db, "b")->id, std::optional<std::int64_t>(6));
}

// Saved as ids 1 to 3 with times 300, 100, 200 but read back newest first; limit 0 returns nothing
// and UINT64_MAX returns everything.
TEST_F(WatchHistory, LimitsNewestFirst) {
  for (std::int64_t at : {300, 100, 200}) save_watch_progress(db, episode("m", 1, int(at), at));
  struct Case {
    std::uint64_t limit;
    std::vector<std::int64_t> times;
  };
  for (const Case& c : {Case{0, {}}, Case{2, {300, 200}}, Case{50, {300, 200, 100}},
                        Case{UINT64_MAX, {300, 200, 100}}}) {
    EXPECT_EQ(times_of(get_watch_history(db, c.limit)), c.times) << c.limit;
  }
}

// With a title, rows of any media whose title matches it after folding A–Z are added. Accented
// letters are not folded, so "ÉMILE" finds "Émile" but "éMILE" does not.
TEST_F(WatchHistory, MediaHistoryJoinsTitlesFoldedInAsciiOnly) {
  auto add = [&](std::string media, std::string title, std::optional<int> s,
                 std::optional<int> e) {
    auto item = episode(std::move(media), s, e, 1);
    item.title = std::move(title);
    save_watch_progress(db, item);
  };
  add("m1", "Dune", 2, 1);
  add("m1", "Dune", 1, 2);
  add("m1", "Dune", std::nullopt, 1);
  add("m2", "DUNE", 1, 1);
  add("m3", "dune", std::nullopt, std::nullopt);
  add("m4", "Émile", 1, 1);
  add("m5", "", 1, 1);

  auto ids = [](const std::vector<WatchHistoryItem>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
      out.push_back(r.media_id + ":" + (r.season_num ? std::to_string(*r.season_num) : "-") +
                    "/" + (r.episode_num ? std::to_string(*r.episode_num) : "-"));
    }
    return out;
  };
  struct Case {
    std::string media;
    std::optional<std::string> title;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"m1", std::nullopt, {"m1:-/1", "m1:1/2", "m1:2/1"}},
      {"m1", "Dune", {"m3:-/-", "m1:-/1", "m2:1/1", "m1:1/2", "m1:2/1"}},
      {"m4", "éMILE", {"m4:1/1"}},  // LOWER folds A-Z only
      {"none", "éMILE", {}},
      {"none", "ÉMILE", {"m4:1/1"}},
      {"none", "", {"m5:1/1"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ids(get_media_watch_history(db, c.media, c.title)), c.expected)
        << c.media << " " << c.title.value_or("<none>");
  }
}

TEST_F(WatchHistory, RemovesAllRowsOfAMediaAndClears) {
  save_watch_progress(db, episode("s", 1, 1, 1));
  save_watch_progress(db, episode("s", 1, 2, 2));
  save_watch_progress(db, episode("t", 1, 1, 3));
  remove_watch_history_item(db, "s");
  remove_watch_history_item(db, "missing");
  EXPECT_EQ(times_of(get_watch_history(db, 10)), (std::vector<std::int64_t>{3}));
  clear_watch_history(db);
  EXPECT_EQ(count("watch_history"), 0);
}

// A stored 2 reads as false while 1 reads as true, so completion is not just any nonzero value.
TEST_F(WatchHistory, StoredValuesAreReadStrictly) {
  save_watch_progress(db, episode("m", 1, 1, 1));
  raw("UPDATE watch_history SET is_completed = 2");
  EXPECT_FALSE(get_media_progress(db, "m")->is_completed);

  struct Case {
    const char* update;
    const char* message;
  };
  // Each message names the column's index and name; a wrong storage class, an integer beyond 32
  // bits or non-UTF-8 text fails instead of being converted.
  const Case cases[] = {
      {"is_completed = NULL", "column 11 (is_completed): expected INTEGER, found NULL"},
      {"season_num = 5000000000", "column 6 (season_num): integer 5000000000 is out of the 32-bit range"},
      {"position_ms = 1.5", "column 8 (position_ms): expected INTEGER, found REAL"},
      {"title = X'C328'", "column 3 (title): expected TEXT, found BLOB"},
      {"title = CAST(X'C328' AS TEXT)", "column 3 (title): text is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    clear_watch_history(db);
    save_watch_progress(db, episode("m", 1, 1, 1));
    save_watch_progress(db, episode("m", 1, 2, 2));
    // Only the episode-1 row is damaged, so any read that includes it must throw.
    raw(std::string("UPDATE watch_history SET ") + c.update + " WHERE episode_num = 1");
    try {
      get_watch_history(db, 10);
      ADD_FAILURE() << c.update << " was read";
    } catch (const database_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_THROW(get_media_watch_history(db, "m", std::nullopt), database_error) << c.update;
  }
}

// SQLite's own message is passed on, and once initialize() brings the table back the same
// connection saves again.
TEST_F(WatchHistory, StatementFailuresCarrySqlitesMessage) {
  raw("DROP TABLE watch_history");
  try {
    save_watch_progress(db, episode("m", 1, 1, 1));
    ADD_FAILURE();
  } catch (const database_error& e) {
    EXPECT_STREQ(e.what(), "no such table: watch_history");
  }
  EXPECT_THROW(get_watch_history(db, 1), database_error);
  // The connection stays usable.
  db.initialize();
  save_watch_progress(db, episode("m", 1, 1, 1));
  EXPECT_EQ(count("watch_history"), 1);
}

}  // namespace
}  // namespace rh::storage::test
