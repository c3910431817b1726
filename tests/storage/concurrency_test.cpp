/*
 * Checks that one Database handle keeps statements from several threads apart, and that copies of
 * the handle reach the same connection. In the first test, eight threads each run 40 rounds. Each
 * round saves a history row, upserts one shared watchlist row, reads the history back, and enters
 * with_connection while an atomic counter watches for a second thread inside. The second test
 * writes through a nested copy of the handle and then reads through the original.
 */
#include <atomic>
#include <thread>

#include "storage/watch_history.hpp"
#include "storage/watchlist.hpp"
#include "storage_fixture.hpp"

namespace rh::storage::test {
namespace {

using Concurrency = StorageTest;

TEST_F(Concurrency, StatementsFromManyThreadsNeverOverlapAndAllLand) {
  constexpr int kThreads = 8;
  constexpr int kSaves = 40;
  // Counts the threads currently inside the with_connection callback; any nonzero value on entry
  // means two callbacks overlapped.
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      try {
        for (int i = 0; i < kSaves; ++i) {
          WatchHistoryItem item;
          item.media_id = "m" + std::to_string(t);
          item.provider_id = "p";
          item.title = "T";
          item.season_num = 1;
          item.episode_num = i;
          // This gives a distinct time for each save, for example thread 2, save 5 gives 2005.
          item.last_watched_at = t * 1000 + i;
          save_watch_progress(db, item);

          WatchlistItem entry;
          entry.media_id = "shared";  // every thread upserts the same row
          entry.provider_id = "p";
          entry.title = "T";
          entry.tv_type = "Movie";
          entry.status = "s" + std::to_string(t);
          entry.added_at = i;
          set_watchlist_item(db, entry);

          if (get_watch_history(db, 5).empty()) failures++;
          db.with_connection([&](SQLite::Database&) {
            if (inside.fetch_add(1) != 0) overlaps++;
            // Yielding while counted widens the window in which an unserialised second thread
            // could enter.
            std::this_thread::yield();
            inside.fetch_sub(1);
          });
        }
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        failures++;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(failures.load(), 0);
  // Expects 8 × 40 = 320 rows, one for each save.
  EXPECT_EQ(count("watch_history"), kThreads * kSaves);
  // Every thread upserts media_id "shared", so only one row may remain.
  EXPECT_EQ(get_watchlist(db).size(), 1u);
}

TEST_F(Concurrency, CopiesOfTheHandleShareOneConnection) {
  Database copy = db;
  {
    Database another = copy;
    WatchlistItem entry{std::nullopt, "m", "p", "T", std::nullopt, "Movie", "w", 1.0, 1};
    set_watchlist_item(another, entry);
  }
  EXPECT_EQ(get_watchlist(db).size(), 1u);
  // Equal raw sqlite3 handles prove that the copies share one connection rather than each opening
  // its own.
  EXPECT_EQ(db.with_connection([](SQLite::Database& c) { return c.getHandle(); }),
            copy.with_connection([](SQLite::Database& c) { return c.getHandle(); }));
}

}  // namespace
}  // namespace rh::storage::test
