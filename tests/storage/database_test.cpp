#include "storage/database.hpp"

#include <fstream>
#include <set>

#include "storage/repository_rows.hpp"
#include "storage/download_rows.hpp"
#include "storage/statement.hpp"
#include "storage/watchlist.hpp"
#include "storage_fixture.hpp"

namespace rh::storage::test {
namespace {

// Lists user tables, leaving out SQLite's internal sqlite_* tables; a set makes the comparison
// independent of order.
std::set<std::string> tables_of(const Database& db) {
  return db.with_connection([](SQLite::Database& conn) {
    std::set<std::string> names;
    SQLite::Statement q(conn,
                        "SELECT name FROM sqlite_master WHERE type = 'table' "
                        "AND name NOT LIKE 'sqlite_%'");
    while (q.executeStep()) names.insert(q.getColumn(0).getString());
    return names;
  });
}

std::vector<std::string> columns_of(const Database& db, const std::string& table) {
  return db.with_connection([&](SQLite::Database& conn) {
    std::vector<std::string> names;
    SQLite::Statement q(conn, "SELECT name FROM pragma_table_info(?1)");
    q.bind(1, table);
    while (q.executeStep()) names.push_back(q.getColumn(0).getString());
    return names;
  });
}

// Returns the database_error message, or "<opened>" when open succeeds, so each case becomes a
// single string comparison.
std::string open_failure(const std::filesystem::path& path) {
  try {
    Database::open(path);
  } catch (const database_error& e) {
    return e.what();
  }
  return "<opened>";
}

TEST(DatabaseOpen, FirstStartAndRestartCreateTheSchemaQuietly) {
  TempDir dir;
  // Folders a and b do not exist yet, so open must create the parent folders.
  const auto file = dir.path() / "a" / "b" / kDatabaseFileName;
  const std::set<std::string> expected = {"watch_history", "watchlist", "repositories",
                                          "installed_plugins", "search_history",
                                          "app_settings", "downloads"};
  // Pass 0 creates the file and pass 1 reopens it; both must behave the same.
  for (int start = 0; start < 2; ++start) {
    // Captures both streams so the test can require that open prints nothing.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Database db = Database::open(file);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_EQ(tables_of(db), expected);
    EXPECT_EQ(columns_of(db, "repositories"),
              (std::vector<std::string>{"url", "name", "manifest_json", "icon_url",
                                        "plugin_count", "added_at"}));
    EXPECT_EQ(columns_of(db, "downloads").size(), 18u);
    db.initialize();  // running it again changes nothing
    EXPECT_EQ(columns_of(db, "downloads").size(), 18u);
    // Opening must not seed rows into these tables.
    for (const char* t : {"installed_plugins", "app_settings"}) {
      EXPECT_EQ(db.with_connection([&](SQLite::Database& c) {
        return c.execAndGet(std::string("SELECT COUNT(*) FROM ") + t).getInt64();
      }), 0);
    }
  }
}

// The old file lacks icon_url and plugin_count in repositories and headers_json in downloads.
TEST(DatabaseOpen, OlderFilesGainTheMissingColumns) {
  TempDir dir;
  const auto file = dir.path() / kDatabaseFileName;
  {
    SQLite::Database old(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    old.exec(
        "CREATE TABLE repositories (url TEXT PRIMARY KEY, name TEXT NOT NULL, "
        "manifest_json TEXT NOT NULL, added_at INTEGER NOT NULL);"
        "INSERT INTO repositories VALUES ('https://r', 'R', '{}', 5);"
        "CREATE TABLE downloads (id TEXT PRIMARY KEY, parent_id TEXT NOT NULL, url TEXT NOT NULL, "
        "source_api TEXT NOT NULL, media_title TEXT NOT NULL, episode_title TEXT, "
        "season_num INTEGER, episode_num INTEGER, tv_type TEXT NOT NULL, poster_url TEXT, "
        "file_path TEXT NOT NULL, total_bytes INTEGER DEFAULT 0, downloaded_bytes INTEGER "
        "DEFAULT 0, status TEXT NOT NULL, error_message TEXT, created_at INTEGER NOT NULL, "
        "completed_at INTEGER);"
        "INSERT INTO downloads (id, parent_id, url, source_api, media_title, tv_type, file_path, "
        "status, created_at) VALUES ('d', 'p', 'u', 'a', 'm', 'Movie', '/f', 'paused', 1);");
  }
  Database db = Database::open(file);
  auto repos = list_repositories(db);
  ASSERT_EQ(repos.size(), 1u);
  EXPECT_EQ(repos[0].icon_url, std::nullopt);
  // An existing row reads the added columns as absent or zero.
  EXPECT_EQ(repos[0].plugin_count, 0u);
  // The added column is appended after the existing ones.
  EXPECT_EQ(columns_of(db, "downloads").back(), "headers_json");
  EXPECT_EQ(get_download(db, "d")->headers_json, std::nullopt);
}

TEST(DatabaseOpen, ATableWithAnotherDefinitionIsLeftAsItIs) {
  TempDir dir;
  const auto file = dir.path() / kDatabaseFileName;
  {
    SQLite::Database old(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    old.exec("CREATE TABLE watchlist (media_id TEXT)");
  }
  Database db = Database::open(file);
  EXPECT_EQ(columns_of(db, "watchlist"), (std::vector<std::string>{"media_id"}));
  try {
    get_watchlist(db);
    ADD_FAILURE();
  } catch (const database_error& e) {
    // SQLite's own message comes through unchanged.
    EXPECT_STREQ(e.what(), "no such column: id");
  }
  update_download_progress(db, "x", 0, 0, "paused", std::nullopt, std::nullopt);  // still usable
}

TEST(DatabaseOpen, FailuresNameTheirCause) {
  TempDir dir;
  const auto garbage = dir.path() / "garbage.db";
  // 4096 bytes of 'x' form no valid SQLite header.
  std::ofstream(garbage) << std::string(4096, 'x');
  const auto blocker = dir.path() / "blocker";
  std::ofstream(blocker) << "a file where a folder should be";
  const auto a_directory = dir.path() / "folder.db";
  std::filesystem::create_directory(a_directory);

  EXPECT_EQ(open_failure(garbage), "file is not a database");
  EXPECT_EQ(open_failure(a_directory), "unable to open database file: " + a_directory.string());
  // The message ends with a path, so rfind at position 0 checks only the prefix.
  EXPECT_EQ(open_failure(blocker / "x" / kDatabaseFileName).rfind("cannot create directory ", 0),
            0u);
  EXPECT_EQ(open_failure(dir.path() / "bad\xff.db"), "database path is not valid UTF-8 text");
  // The length-7 constructor keeps the embedded NUL, which a plain char* would cut off.
  EXPECT_EQ(open_failure(std::filesystem::path(std::string("nul\0.db", 7))),
            "database path contains a NUL character");
}

TEST(DatabaseOpen, LayerFailuresAreDescribed) {
  TempDir dir;
  Database db = Database::open(dir.path() / kDatabaseFileName);
  try {
    // One placeholder but no argument.
    execute(db, "DELETE FROM downloads WHERE id = ?1");
    ADD_FAILURE();
  } catch (const database_error& e) {
    EXPECT_STREQ(e.what(), "statement expects 1 parameters but 0 were given");
  }
  try {
    execute(db, "SELECT 1");
    ADD_FAILURE();
  } catch (const database_error& e) {
    EXPECT_NE(std::string(e.what()), "");  // a writing statement must yield no row
  }
  try {
    // skip consumes the only column, so next has nothing left to read.
    query_all(db, "SELECT 1", [](RowReader& row) { row.skip(); return row.next<std::int64_t>(); });
    ADD_FAILURE();
  } catch (const database_error& e) {
    EXPECT_NE(std::string(e.what()), "");
  }
}

}  // namespace
}  // namespace rh::storage::test
