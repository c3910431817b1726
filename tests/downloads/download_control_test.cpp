// Steering downloads: pause, resume, retry, cancel, delete and batch delete with their events in
// order; a changed source, two titles with the same name, a restarted download's folder.

#include <fstream>

#include "download_fixture.hpp"

namespace rh::downloads::test {
namespace {

using Control = DownloadTest;

constexpr std::uint64_t kSize = 4 * 1024 * 1024;
// Slow enough to be caught mid-transfer: about 2.5 s for the whole file.
const FileOptions kSlow{.piece = 16 * 1024, .pause = 10ms};

std::filesystem::path film(const std::filesystem::path& folder, const std::string& title = "Film") {
  return folder / "Movies" / title / (title + ".mp4");
}

TEST_F(Control, PauseStopsReportsAndResumeCompletes) {
  origin.route("/v.mp4", origin_file(kSize, kSlow));
  const std::string id = start(request(origin.url("/v.mp4")));
  ASSERT_TRUE(wait_partial(film(folder()), 200 * 1024));
  pause(id);
  ASSERT_TRUE(wait_idle(id));

  // After "paused" no progress event and no other status came from the task.
  const auto events = events_of(id);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().status(), "downloading");
  EXPECT_EQ(events.back().name, "download-status");
  EXPECT_EQ(events.back().status(), "paused");
  EXPECT_EQ(statuses_of(id), (std::vector<std::string>{"downloading", "paused"}));
  const auto r = row(id);
  EXPECT_EQ(r.status, "paused");
  const auto partial = std::filesystem::file_size(partial_path(film(folder())));
  EXPECT_EQ(r.downloaded_bytes, partial);  // the task's own exact count
  EXPECT_LT(partial, kSize);

  origin.route("/v.mp4", origin_file(kSize));
  restart(id);
  ASSERT_TRUE(wait_status(id, "completed"));
  EXPECT_EQ(statuses_of(id), (std::vector<std::string>{"downloading", "paused", "downloading", "completed"}));
  EXPECT_EQ(sha256_of_file(film(folder())), sha256_of_origin(kSize));
  EXPECT_EQ(origin.requests().back().header("range"), "bytes=" + std::to_string(partial) + "-");

  // Resuming or pausing a completed download changes nothing and reports nothing.
  restart(id);
  pause(id);
  EXPECT_EQ(row(id).status, "completed");
  EXPECT_EQ(statuses_of(id).back(), "completed");
  EXPECT_EQ(origin.requests().size(), 2u);
}

TEST_F(Control, PauseAndRemoveOfUnknownIdsAndRestartErrors) {
  pause("nothing");
  EXPECT_EQ(statuses_of("nothing"), (std::vector<std::string>{"paused"}));
  remove("nothing");
  EXPECT_EQ(statuses_of("nothing"), (std::vector<std::string>{"paused", "cancelled"}));
  try {
    restart("nothing");
    FAIL() << "restart of an unknown id succeeded";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Download with id nothing not found");
  }
}

TEST_F(Control, RetryAfterAFailure) {
  origin.route("/v.mp4", rh::test::respond(503, "busy"));
  const std::string id = start(request(origin.url("/v.mp4")));
  ASSERT_TRUE(wait_status(id, "failed"));
  ASSERT_TRUE(wait_idle(id));
  // Pausing a failed download marks it paused with nothing counted and no error.
  pause(id);
  EXPECT_EQ(row(id).status, "paused");
  EXPECT_FALSE(row(id).error_message);

  origin.route("/v.mp4", origin_file(kSize));
  restart(id);
  ASSERT_TRUE(wait_status(id, "completed"));
  EXPECT_EQ(statuses_of(id), (std::vector<std::string>{"downloading", "failed", "paused", "downloading", "completed"}));
  EXPECT_EQ(sha256_of_file(film(folder())), sha256_of_origin(kSize));
  EXPECT_FALSE(row(id).error_message);
}

TEST_F(Control, CancelAndDeleteWithAndWithoutFiles) {
  origin.route("/a.mp4", origin_file(kSize, kSlow));
  origin.route("/b.mp4", origin_file(kSize, kSlow));
  const std::string a = start(request(origin.url("/a.mp4"), "A", "a"));
  const std::string b = start(request(origin.url("/b.mp4"), "B", "b"));
  ASSERT_TRUE(wait_partial(film(folder(), "A"), 100 * 1024));
  ASSERT_TRUE(wait_partial(film(folder(), "B"), 100 * 1024));

  remove(a, /*delete_files=*/false);
  EXPECT_FALSE(manager->running_task(a));  // stopped before the call returned
  EXPECT_TRUE(std::filesystem::exists(partial_path(film(folder(), "A"))));
  EXPECT_FALSE(storage::get_download(*db, a));
  remove(b);
  EXPECT_FALSE(std::filesystem::exists(partial_path(film(folder(), "B"))));
  EXPECT_FALSE(storage::get_download(*db, b));
  EXPECT_EQ(statuses_of(a).back(), "cancelled");
  EXPECT_EQ(statuses_of(b).back(), "cancelled");
  // Nothing from the tasks after their cancellation: both have ended (each removal returned
  // once its task had), and their last event is the cancellation.
  EXPECT_FALSE(manager->running_task(b));
  EXPECT_EQ(events_of(a).back().status(), "cancelled");
  EXPECT_EQ(events_of(b).back().status(), "cancelled");
  EXPECT_TRUE(std::filesystem::exists(partial_path(film(folder(), "A"))));
}

TEST_F(Control, BatchDeleteRemovesEachIdInOrder) {
  origin.route("/a.mp4", origin_file(1000));
  origin.route("/b.mp4", origin_file(kSize, kSlow));
  const std::string a = start(request(origin.url("/a.mp4"), "A", "a"));
  ASSERT_TRUE(wait_status(a, "completed"));
  const std::string b = start(request(origin.url("/b.mp4"), "B", "b"));
  ASSERT_TRUE(wait_partial(film(folder(), "B"), 1));
  const std::vector<std::string> ids = {a, b, a};
  for (const auto& id : ids) remove(id);

  std::vector<std::string> cancelled;
  for (const auto& e : host->events()) {
    const Json p = Json::parse(e.payload);
    if (e.name == "download-status" && p["status"] == "cancelled") cancelled.push_back(p["id"]);
  }
  EXPECT_EQ(cancelled, ids);
  EXPECT_FALSE(std::filesystem::exists(film(folder(), "A")));
  EXPECT_FALSE(std::filesystem::exists(partial_path(film(folder(), "B"))));
  EXPECT_TRUE(storage::list_downloads(*db).empty());
}

// A start for an id whose source changed begins again instead of appending another source's
// bytes to the old partial file.
TEST_F(Control, AChangedSourceStartsFromZero) {
  origin.route("/old.mp4", origin_file(kSize, kSlow));
  const Handler other = [](Exchange& ex) -> boost::asio::awaitable<void> {
    EXPECT_FALSE(ex.request().header("range"));
    std::string body(300000, 'n');
    co_await ex.reply(200, std::move(body));
  };
  origin.route("/new.mp4", other);
  const std::string id = start(request(origin.url("/old.mp4"), "Film", "ep"));
  ASSERT_TRUE(wait_partial(film(folder()), 100 * 1024));
  pause(id);
  ASSERT_TRUE(wait_idle(id));

  const std::string again = start(request(origin.url("/new.mp4"), "Film", "ep"));
  ASSERT_TRUE(wait_status(again, "completed"));
  EXPECT_EQ(sha256_of_file(film(folder())), sha256_hex(std::string(300000, 'n')));
  EXPECT_EQ(row(id).url, origin.url("/new.mp4"));
}

// A second start of a running download replaces its task; only one writes the file.
TEST_F(Control, ASecondStartOfARunningDownloadKeepsOneTask) {
  origin.route("/v.mp4", origin_file(kSize, {.piece = 16 * 1024, .pause = 2ms}));
  const std::string id = start(request(origin.url("/v.mp4")));
  ASSERT_TRUE(wait_partial(film(folder()), 100 * 1024));
  start(request(origin.url("/v.mp4")));
  ASSERT_TRUE(wait_status(id, "completed"));
  ASSERT_TRUE(wait_idle(id));
  EXPECT_EQ(sha256_of_file(film(folder())), sha256_of_origin(kSize));
  const auto statuses = statuses_of(id);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "completed"), 1);
  EXPECT_EQ(statuses.back(), "completed");
}

// Two downloads of titles with the same name never share a file.
TEST_F(Control, SameTitleCollisionGetsAUniqueName) {
  origin.route("/a.mp4", rh::test::respond(200, std::string(5000, 'a')));
  origin.route("/b.mp4", rh::test::respond(200, std::string(7000, 'b')));
  DownloadRequest first = request(origin.url("/a.mp4"), "Dune");
  first.parent_id = "tt1";
  DownloadRequest second = request(origin.url("/b.mp4"), "Dune");
  second.parent_id = "tt2";
  const std::string one = start(first);
  const std::string two = start(second);
  ASSERT_TRUE(wait_status(one, "completed"));
  ASSERT_TRUE(wait_status(two, "completed"));
  const auto path_one = row(one).file_path;
  const auto path_two = row(two).file_path;
  EXPECT_EQ(path_one, film(folder(), "Dune").string());
  EXPECT_EQ(path_two, (folder() / "Movies" / "Dune" / "Dune (2).mp4").string());
  EXPECT_EQ(sha256_of_file(path_one), sha256_hex(std::string(5000, 'a')));
  EXPECT_EQ(sha256_of_file(path_two), sha256_hex(std::string(7000, 'b')));
  EXPECT_EQ(wait_status(two, "completed")->payload["file_path"], path_two);
}

// A restarted download goes on in the folder its row records, not the default one.
TEST_F(Control, RestartWritesToTheRecordedPath) {
  origin.route("/v.mp4", origin_file(kSize, kSlow));
  const std::string id = start(request(origin.url("/v.mp4")));
  ASSERT_TRUE(wait_partial(film(folder()), 100 * 1024));
  pause(id);
  ASSERT_TRUE(wait_idle(id));
  origin.route("/v.mp4", origin_file(kSize));
  restart(id);
  auto done = wait_status(id, "completed");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->payload["file_path"], film(folder()).string());
  EXPECT_EQ(sha256_of_file(film(folder())), sha256_of_origin(kSize));

  const auto listed = list_downloads(*manager);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].file_path, film(folder()).string());
  EXPECT_EQ(listed[0].downloaded_bytes, kSize);
  EXPECT_EQ(listed[0].progress_pct, 100.0);
}

// What a start keeps of an existing row, what a restart reads back, and a row that cannot be
// written.
TEST_F(Control, StoredRowsOnStartAndRestart) {
  origin.route("/v.mp4", rh::test::respond(503, "busy"));
  DownloadRequest first = request(origin.url("/v.mp4"));
  first.headers = HeaderMap{{"Referer", "http://site/"}};
  const std::string id = start(first);
  ASSERT_TRUE(wait_status(id, "failed"));
  ASSERT_TRUE(wait_idle(id));
  const auto before = row(id);

  // A new start without headers and with another folder keeps the stored headers, path and
  // creation time.
  DownloadRequest second = request(origin.url("/v.mp4"));
  second.custom_download_path = (folder() / "elsewhere").string();
  start(second);
  ASSERT_TRUE(wait_status(id, "failed", 2));
  ASSERT_TRUE(wait_idle(id));
  const auto after = row(id);
  EXPECT_EQ(after.headers_json, R"({"Referer":"http://site/"})");
  EXPECT_EQ(after.file_path, before.file_path);
  EXPECT_EQ(after.created_at, before.created_at);
  // The start itself sends the headers it was given (none); a restart sends the stored ones.
  EXPECT_FALSE(origin.requests().back().header("referer"));
  restart(id);
  ASSERT_TRUE(wait_status(id, "failed", 3));
  ASSERT_TRUE(wait_idle(id));
  EXPECT_EQ(origin.requests().back().header("referer"), "http://site/");

  // Stored headers that are not an object of strings are left out of a restart.
  db->with_connection([&](SQLite::Database& conn) {
    conn.exec("UPDATE downloads SET headers_json = '{\"Referer\":1}'");
  });
  restart(id);
  ASSERT_TRUE(wait_status(id, "failed", 4));
  ASSERT_TRUE(wait_idle(id));
  EXPECT_FALSE(origin.requests().back().header("referer"));

  db->with_connection([](SQLite::Database& conn) { conn.exec("DROP TABLE downloads"); });
  try {
    start(request(origin.url("/v.mp4"), "Other", "other"));
    FAIL() << "a start without its table succeeded";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Failed to record download in database: no such table: downloads");
  }
  EXPECT_FALSE(manager->running_task("other"));
  EXPECT_TRUE(statuses_of("other").empty());
}

}  // namespace
}  // namespace rh::downloads::test
