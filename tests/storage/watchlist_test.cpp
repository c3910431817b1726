/*
 * Checks the watchlist store on the StorageTest database. Saving a media id again changes only the
 * status, the score and, when one is given, the poster, and the list stays ordered by the first
 * added_at. Scores read back as doubles, a text score throws, and removing what is not there does
 * nothing.
 */
#include "storage/watchlist.hpp"

#include "storage_fixture.hpp"

namespace rh::storage::test {
namespace {

WatchlistItem entry(std::string media_id, std::int64_t added_at) {
  WatchlistItem item;
  item.media_id = std::move(media_id);
  item.provider_id = "prov";
  item.title = "Title";
  item.tv_type = "Movie";
  item.status = "watching";
  item.added_at = added_at;
  return item;
}

using Watchlist = StorageTest;

TEST_F(Watchlist, SavingAgainChangesOnlyStatusScoreAndAGivenPoster) {
  auto first = entry("m1", 100);
  first.poster_url = "http://p/1.jpg";
  first.score = 7.5;
  set_watchlist_item(db, first);
  set_watchlist_item(db, entry("m2", 200));

  auto again = entry("m1", 300);
  again.provider_id = "other";
  again.title = "Other";
  again.tv_type = "Anime";
  again.status = "completed";
  again.score = 9.0;
  again.id = 2;  // ignored
  set_watchlist_item(db, again);

  auto list = get_watchlist(db);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].media_id, "m2");  // still ordered by the first added_at
  auto expected = first;
  expected.id = 1;
  expected.status = "completed";
  expected.score = 9.0;
  // expected starts from the first save, so provider, title, type and added_at keep their first
  // values.
  EXPECT_EQ(list[1], expected);

  auto without = entry("m1", 400);  // no poster, no score
  without.status = "dropped";
  set_watchlist_item(db, without);
  list = get_watchlist(db);
  EXPECT_EQ(list[1].poster_url, std::optional<std::string>("http://p/1.jpg"));
  // An absent score clears the stored one, while an absent poster keeps it.
  EXPECT_EQ(list[1].score, std::nullopt);
  EXPECT_EQ(list[1].status, "dropped");
}

TEST_F(Watchlist, ScoresReadAsFloatsWhateverTheirStorage) {
  auto item = entry("m", 1);
  item.score = 8;
  set_watchlist_item(db, item);
  EXPECT_EQ(get_watchlist(db).at(0).score, std::optional<double>(8.0));
  // A text score fails the read instead of becoming a number.
  raw("UPDATE watchlist SET score = 'high'");
  EXPECT_THROW(get_watchlist(db), database_error);
}

TEST_F(Watchlist, EmptyListAndRemovingWhatIsNotThere) {
  EXPECT_TRUE(get_watchlist(db).empty());
  remove_watchlist_item(db, "missing");
  set_watchlist_item(db, entry("m", 1));
  remove_watchlist_item(db, "m");
  EXPECT_TRUE(get_watchlist(db).empty());
}

}  // namespace
}  // namespace rh::storage::test
