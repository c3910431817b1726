#include "storage/database.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <string>
#include <system_error>

#include "storage/schema.hpp"
#include "storage/utf8.hpp"

namespace rh::storage {
namespace {

// READWRITE | CREATE | URI | NOMUTEX (0x8046): the connection is created when missing, and
// SQLite adds no mutex of its own since ours serialises every statement.
constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(kOpenFlags == 0x8046);

constexpr int kBusyTimeoutMs = 5000;

void create_parent_directory(const std::filesystem::path& path) {
  const auto parent = path.parent_path();
  if (parent.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) {
    throw database_error(
        fmt::format("cannot create directory {}: {}", parent.string(), ec.message()));
  }
}

const std::string& checked_path_text(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.find('\0') != std::string::npos) {
    throw database_error("database path contains a NUL character");
  }
  if (!is_valid_utf8(text)) throw database_error("database path is not valid UTF-8 text");
  return text;
}

SQLite::Database open_connection(const std::string& path) {
  try {
    return SQLite::Database(path, kOpenFlags);
  } catch (const SQLite::Exception& e) {
    // SQLiteCpp closes the half-opened handle before throwing.
    if ((e.getErrorCode() & 0xff) == SQLITE_CANTOPEN) {
      throw database_error(fmt::format("{}: {}", e.what(), path));
    }
    throw database_error(e.what());
  }
}

}  // namespace

Database Database::open(const std::filesystem::path& path) {
  create_parent_directory(path);
  const std::string& text = checked_path_text(path);
  SQLite::Database conn = open_connection(text);
  sqlite3_extended_result_codes(conn.getHandle(), 1);  // a failure here changes nothing we need
  try {
    conn.setBusyTimeout(kBusyTimeoutMs);
  } catch (const SQLite::Exception& e) {
    throw database_error(e.what());  // `conn` closes on the way out
  }
  Database db(std::make_shared<Shared>(std::move(conn)));
  db.initialize();
  return db;
}

void Database::initialize() const {
  with_connection([](SQLite::Database& conn) {
    conn.exec(kCreationScript);
    for (const char* migration : kMigrations) {
      conn.tryExec(migration);  // fails on every current file (duplicate column): expected
    }
  });
}

}  // namespace rh::storage
