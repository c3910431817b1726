// Failures that must be told, not swallowed: a full disk (its text once), a file that cannot be
// deleted, a row that cannot be removed, a task that does not stop when cancelled (no files
// deleted under it; a new start of the id gives up with a clear error).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include "download_fixture.hpp"
#include "shell/app_state.hpp"
#include "shell/command_bodies.hpp"
#include "shell/dispatch.hpp"
#include "storage/unprivileged.hpp"
#include "support/blocked_open.hpp"

namespace rh::downloads::test {
namespace {

using Failures = DownloadTest;

std::filesystem::path film(const std::filesystem::path& folder, const std::string& title = "Film") {
  return folder / "Movies" / title / (title + ".mp4");
}

std::string rejection(Runtime& runtime, Task<void> op) {
  try {
    runtime.block_on(std::move(op));
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

int cancelled_events(const rh::test::RecordingHost& host, const std::string& id) {
  int n = 0;
  for (const auto& e : host.events()) {
    if (e.name != "download-status") continue;
    const Json p = Json::parse(e.payload);
    if (p["id"] == id && p["status"] == "cancelled") ++n;
  }
  return n;
}

// The partial file is a link to /dev/full: every write fails with ENOSPC.
TEST_F(Failures, AFullDiskFailsWithTheSystemsTextOnce) {
  origin.route("/v.mp4", origin_file(3 * 1024 * 1024));
  const auto final_path = film(folder());
  std::filesystem::create_directories(final_path.parent_path());
  std::filesystem::create_symlink("/dev/full", partial_path(final_path));
  const std::string id = start(request(origin.url("/v.mp4")));
  const auto failed = wait_status(id, "failed");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->payload["error"], "Disk write error: No space left on device");
  ASSERT_TRUE(wait_idle(id));
  EXPECT_EQ(row(id).error_message, "Disk write error: No space left on device");
}

// Result of a removal run as the unprivileged user.
struct Outcome {
  bool rejected = false;
  int cancelled = 0;
  char error[512] = {};
};

// A file in a folder the user may not change: the removal rejects with the system's text,
// keeps the row and sends no "cancelled".
TEST_F(Failures, AFileThatCannotBeDeletedIsToldAndTheRowKept) {
  origin.route("/v.mp4", origin_file(1000));
  const std::string id = start(request(origin.url("/v.mp4")));
  ASSERT_TRUE(wait_status(id, "completed"));
  ASSERT_TRUE(wait_idle(id));
  const auto final_path = film(folder());

  // The job's user may read the tree and write the database, not the film's folder.
  const std::filesystem::path data = std::filesystem::path(dir.path()) / "data";
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  storage::test::give_to_job_user(data);
  for (const auto& e : std::filesystem::directory_iterator(data)) storage::test::give_to_job_user(e.path());

  const auto outcome = storage::test::as_unprivileged([&] {
    Outcome out;
    Runtime child_runtime(2);
    auto child_host = std::make_shared<rh::test::RecordingHost>();
    auto child_db = std::make_shared<const storage::Database>(storage::Database::open(data / storage::kDatabaseFileName));
    auto child_manager = std::make_shared<DownloadManager>(rh::test::recording_app(child_runtime, child_host), child_db,
                                                           nullptr, fast_timings());
    const std::string error = rejection(child_runtime, child_manager->remove(id, true));
    out.rejected = !error.empty();
    std::strncpy(out.error, error.c_str(), sizeof out.error - 1);
    out.cancelled = cancelled_events(*child_host, id);
    return out;
  });
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->rejected);
  EXPECT_STREQ(outcome->error, ("Failed to delete " + final_path.string() + ": Permission denied").c_str());
  EXPECT_EQ(outcome->cancelled, 0);
  EXPECT_TRUE(std::filesystem::exists(final_path));
  EXPECT_EQ(row(id).status, "completed");

  // With the rights to do it, the same removal goes through.
  remove(id);
  EXPECT_FALSE(std::filesystem::exists(final_path));
  EXPECT_FALSE(storage::get_download(*db, id));
  EXPECT_EQ(cancelled_events(*host, id), 1);
}

// A row the database refuses to delete: the removal (alone or in a batch) rejects with the
// database's text and sends no "cancelled" for it; the batch still removes the other ids.
TEST_F(Failures, ARowThatCannotBeRemovedIsToldAndTheBatchGoesOn) {
  origin.route("/a.mp4", origin_file(1000));
  origin.route("/b.mp4", origin_file(2000));
  const std::string a = start(request(origin.url("/a.mp4"), "A", "a"));
  const std::string b = start(request(origin.url("/b.mp4"), "B", "b"));
  ASSERT_TRUE(wait_status(a, "completed"));
  ASSERT_TRUE(wait_status(b, "completed"));
  ASSERT_TRUE(wait_idle(a));
  ASSERT_TRUE(wait_idle(b));
  db->with_connection([](SQLite::Database& conn) {
    conn.exec("CREATE TRIGGER keep_b BEFORE DELETE ON downloads WHEN old.id = 'b' "
              "BEGIN SELECT RAISE(ABORT, 'row is kept'); END");
  });

  EXPECT_EQ(rejection(runtime, manager->remove(b, /*delete_files=*/false)), "Failed to remove download b: row is kept");
  EXPECT_EQ(cancelled_events(*host, b), 0);
  EXPECT_TRUE(storage::get_download(*db, b));

  // The batch command: a is removed and reported, b is told.
  rh::test::RecordingHost& events = *host;
  auto state = std::make_shared<shell::AppState>();
  state->download_manager = manager;
  app.manage(state);
  // The state holds the manager and the manager the application: the cycle is cut when the
  // test ends, so the sanitizer's leak check sees everything freed.
  struct CutCycle {
    std::shared_ptr<shell::AppState> state;
    ~CutCycle() { state->download_manager.reset(); }
  } cut_cycle{state};
  shell::Dispatcher dispatcher(app, shell::all_command_bodies());
  std::promise<shell::Reply> answered;
  auto reply = answered.get_future();
  dispatcher.handle(shell::Invocation{"delete_downloads_batch",
                                      shell::InvokeBody{false, json::Value{{"ids", {b, a}}, {"deleteFiles", true}}},
                                      [&answered](shell::Reply r) { answered.set_value(std::move(r)); }});
  const shell::Reply r = reply.get();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Failed to remove download b: row is kept");
  EXPECT_EQ(cancelled_events(events, a), 1);
  EXPECT_EQ(cancelled_events(events, b), 0);
  EXPECT_FALSE(storage::get_download(*db, a));
  EXPECT_FALSE(std::filesystem::exists(film(folder(), "A")));
}

// A task held up in an open() that never returns (its partial file is a pipe nobody reads),
// with the product's own time limit for a task to stop: the task is really stuck, so every
// wait for it ends at the limit, however busy the machine.
using StuckTask = DownloadTest;

TEST_F(StuckTask, IsNeitherRemovedNorRunTwice) {
  origin.route("/v.mp4", origin_file(1024 * 1024));
  const auto final_path = film(folder());
  const auto part = partial_path(final_path);
  std::filesystem::create_directories(final_path.parent_path());
  ASSERT_EQ(::mkfifo(part.c_str(), 0644), 0);
  const std::string id = start(request(origin.url("/v.mp4")));
  // The task has the answer and is opening the pipe for writing, which waits for a reader.
  ASSERT_TRUE(rh::test::wait_thread_opening(part, 60s)) << "the task never reached the partial file";
  const auto stuck = manager->running_task(id);
  ASSERT_TRUE(stuck);
  const std::string limit = "10s";  // fast_timings() keeps the product's limit

  // The removal gives up: nothing is deleted and nothing reported.
  EXPECT_EQ(rejection(runtime, manager->remove(id, true)),
            "Download " + id + " did not stop within " + limit + "; nothing was removed, try again later");
  EXPECT_TRUE(std::filesystem::exists(part));
  EXPECT_TRUE(storage::get_download(*db, id));
  EXPECT_EQ(cancelled_events(*host, id), 0);

  // A new start of the id does not write beside it: it fails, saying why.
  start(request(origin.url("/v.mp4")));
  const auto failed = wait_status(id, "failed", 1, 120s);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->payload["error"], "The earlier run of this download did not stop within " + limit + "; try again later");
  EXPECT_EQ(origin.requests().size(), 1u);
  // Once the new task has ended, the stuck task is again the id's running task: a removal
  // still waits for it.
  const auto until_back = std::chrono::steady_clock::now() + 60s;
  while (manager->running_task(id) != stuck && std::chrono::steady_clock::now() < until_back)
    std::this_thread::sleep_for(5ms);
  ASSERT_EQ(manager->running_task(id), stuck) << "the stuck task's channel did not come back";
  EXPECT_FALSE(rejection(runtime, manager->remove(id, true)).empty());
  EXPECT_TRUE(std::filesystem::exists(part));

  // Once the pipe has a reader the old task ends, reporting nothing, and the removal goes
  // through. The reader drains the pipe meanwhile, so no write of the task can block.
  const int reader = ::open(part.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const auto until = std::chrono::steady_clock::now() + 60s;
  char drain[65536];
  while (manager->running_task(id) && std::chrono::steady_clock::now() < until) {
    if (::read(reader, drain, sizeof drain) <= 0) std::this_thread::sleep_for(5ms);
  }
  ::close(reader);
  ASSERT_FALSE(manager->running_task(id)) << "the task did not end once its pipe was read";
  remove(id);
  EXPECT_FALSE(std::filesystem::exists(part));
  EXPECT_FALSE(storage::get_download(*db, id));
  EXPECT_EQ(statuses_of(id), (std::vector<std::string>{"downloading", "failed", "cancelled"}));
}

}  // namespace
}  // namespace rh::downloads::test
