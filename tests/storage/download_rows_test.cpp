/*
 * Tests the downloads row functions against a fresh database from StorageTest. They cover reading
 * all 18 columns in order, the column rules of update_download_progress, missing ids, out-of-range
 * stored numbers, and ordering. The fixture's insert fills only the required columns, and row
 * throws when get_download finds nothing, so a lookup failure becomes a test error instead of an
 * empty optional.
 */
#include "storage/download_rows.hpp"

#include "storage/statement.hpp"
#include "storage_fixture.hpp"

namespace rh::storage::test {
namespace {

class DownloadRows : public StorageTest {
 protected:
  // Binds only id and created_at; the other required columns are fixed and the optional columns
  // keep their defaults.
  void insert(const std::string& id, std::int64_t created_at) {
    execute(db,
            "INSERT INTO downloads (id, parent_id, url, source_api, media_title, tv_type, "
            "file_path, status, created_at) VALUES (?1, 'p', 'http://x/v.mp4', 'api', 'Film', "
            "'Movie', '/d/Film.mp4', 'pending', ?2)",
            id, created_at);
  }
  // Throws instead of dereferencing an empty optional, so a missing row stops the test with a
  // message.
  DownloadRecord row(const std::string& id) {
    auto r = get_download(db, id);
    if (!r) throw std::runtime_error("no row " + id);
    return *r;
  }
};

TEST_F(DownloadRows, ReadsEveryColumnInOrder) {
  // Positional VALUES, so the 18 arguments must follow the table's column order.
  execute(db,
          "INSERT INTO downloads VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
          "?14, ?15, ?16, ?17, ?18)",
          "id1", "par", "http://u", "api", "Show", "Ep", 2, 5, "Anime", "http://poster",
          "/f.mp4", std::int64_t{5000}, std::int64_t{1200}, "failed", "boom",
          R"({"Referer":"x"})", std::int64_t{111}, std::int64_t{222});
  DownloadRecord expected{"id1", "par", "http://u", "api", "Show", "Ep", 2, 5, "Anime",
                          "http://poster", "/f.mp4", 5000, 1200, "failed", "boom",
                          R"({"Referer":"x"})", 111, 222};
  EXPECT_EQ(get_download(db, "id1"), std::optional<DownloadRecord>(expected));
  EXPECT_EQ(get_download(db, "id2"), std::nullopt);

  insert("minimal", 7);
  auto minimal = row("minimal");
  EXPECT_EQ(minimal.total_bytes, 0u);  // column defaults
  EXPECT_EQ(minimal.episode_title, std::nullopt);
  EXPECT_EQ(minimal.headers_json, std::nullopt);
  EXPECT_EQ(minimal.completed_at, std::nullopt);
}

TEST_F(DownloadRows, ProgressUpdatesFollowTheirColumnRules) {
  insert("d", 1);
  // The first update sets every column, giving a stored total, message and time for the cases
  // below.
  update_download_progress(db, "d", 100, 5000, "downloading", "oops", 999);
  auto r = row("d");
  EXPECT_EQ(r.total_bytes, 5000u);
  EXPECT_EQ(r.downloaded_bytes, 100u);
  EXPECT_EQ(r.error_message, std::optional<std::string>("oops"));
  EXPECT_EQ(r.completed_at, std::optional<std::int64_t>(999));

  struct Case {
    std::int64_t total;
    std::optional<std::string> error;
    std::optional<std::int64_t> completed;
    std::uint64_t expect_total;
    std::optional<std::int64_t> expect_completed;
  };
  // The cases run in order on the same row, so each starts from the previous state. For example,
  // case 3 stores total 7000 and time 1234, and case 4 with total 0 keeps 7000.
  const Case cases[] = {
      {0, std::nullopt, std::nullopt, 5000, 999},     // 0 keeps the total; absent keeps the time
      {-1, std::nullopt, std::nullopt, 5000, 999},    // so does a negative total
      {7000, std::nullopt, 1234, 7000, 1234},         // a time replaces the stored one
      {0, "again", std::nullopt, 7000, 1234},
  };
  for (const auto& c : cases) {
    update_download_progress(db, "d", 42, c.total, "paused", c.error, c.completed);
    r = row("d");
    EXPECT_EQ(r.total_bytes, c.expect_total);
    EXPECT_EQ(r.downloaded_bytes, 42u);
    EXPECT_EQ(r.status, "paused");
    EXPECT_EQ(r.error_message, c.error);  // absent clears a stored message
    EXPECT_EQ(r.completed_at, c.expect_completed);
  }
}

TEST_F(DownloadRows, UpdatingOrDeletingAMissingIdChangesNothing) {
  insert("d", 1);
  const auto before = row("d");
  // An unknown id neither throws nor touches other rows.
  update_download_progress(db, "other", 1, 2, "completed", std::nullopt, 3);
  delete_download(db, "other");
  EXPECT_EQ(row("d"), before);
  delete_download(db, "d");
  EXPECT_EQ(get_download(db, "d"), std::nullopt);
}

TEST_F(DownloadRows, NegativeSizesReadAsZeroAndWideNumbersFail) {
  insert("d", 1);
  raw("UPDATE downloads SET downloaded_bytes = -1, total_bytes = -5");
  EXPECT_EQ(row("d").downloaded_bytes, 0u);
  EXPECT_EQ(row("d").total_bytes, 0u);
  // The value 2^32 does not fit the 32-bit season field, so both reads must fail instead of
  // truncating.
  raw("UPDATE downloads SET season_num = 4294967296");
  EXPECT_THROW(get_download(db, "d"), database_error);
  EXPECT_THROW(list_downloads(db), database_error);
}

TEST_F(DownloadRows, ListsNewestFirst) {
  EXPECT_TRUE(list_downloads(db).empty());
  // Rows are inserted out of order; the list must come back by created_at descending: 300, 200,
  // 100.
  insert("a", 100);
  insert("c", 300);
  insert("b", 200);
  std::vector<std::string> ids;
  for (const auto& r : list_downloads(db)) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"c", "b", "a"}));
}

}  // namespace
}  // namespace rh::storage::test
