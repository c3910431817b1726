// A process that saves watch progress in a loop is killed with SIGKILL at random moments;
// afterwards the file must be intact and hold every save that was answered before the kill.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "storage/watch_history.hpp"
#include "storage_fixture.hpp"

namespace rh::storage::test {
namespace {

WatchHistoryItem save_number(int n) {
  WatchHistoryItem item;
  item.media_id = "m" + std::to_string(n);
  item.provider_id = "p";
  item.title = "T";
  item.season_num = 1;
  item.episode_num = 1;
  item.position_ms = n;
  item.last_watched_at = n;
  return item;
}

// Child: save 0, 1, 2, ... and report each number on the pipe once its save has returned.
[[noreturn]] void saver(const std::filesystem::path& file, int report_fd, int first) {
  try {
    Database db = Database::open(file);
    for (int n = first;; ++n) {
      save_watch_progress(db, save_number(n));
      if (write(report_fd, &n, sizeof n) != sizeof n) _exit(2);
    }
  } catch (...) {
    _exit(3);
  }
}

TEST(Durability, KilledWritersLoseNoAnsweredSave) {
  TempDir dir;
  const auto file = dir.path() / kDatabaseFileName;
  std::mt19937 random(12345);
  int next = 0;
  for (int round = 0; round < 10; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      saver(file, fds[1], next);
    }
    close(fds[1]);
    const int wanted = std::uniform_int_distribution<int>(1, 60)(random);
    int answered = -1;
    for (int seen = 0; seen < wanted; ++seen) {
      int n = 0;
      if (read(fds[0], &n, sizeof n) != sizeof n) break;  // the child died early
      answered = n;
    }
    // A random pause on top, so that the kill lands anywhere inside a save, not just after a report.
    usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Every report that reached the pipe before the kill is an answered save as well.
    for (int n = 0; read(fds[0], &n, sizeof n) == sizeof n;) answered = n;
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped on its own in round " << round;
    ASSERT_GE(answered, next) << "no save was answered in round " << round;

    Database db = Database::open(file);
    EXPECT_EQ(db.with_connection([](SQLite::Database& c) {
      return c.execAndGet("PRAGMA integrity_check").getString();
    }), "ok");
    for (int n = 0; n <= answered; ++n) {
      auto row = get_media_progress(db, "m" + std::to_string(n));
      ASSERT_TRUE(row.has_value()) << "save " << n << " lost in round " << round;
      EXPECT_EQ(row->position_ms, n);
    }
    // Saves the child made after its last report may or may not be there; continue past them.
    next = static_cast<int>(get_watch_history(db, 1).at(0).last_watched_at) + 1;
  }
}

}  // namespace
}  // namespace rh::storage::test
