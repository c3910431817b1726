/*
 * Reads and writes the `repositories` table through the statement helpers. The upsert binds six
 * values to ?1..?6, the listing turns each row into a record with read_record, and the manifest
 * text is fetched only by url or for all rows at once. Every call prepares its own statement under
 * Database::with_connection, so no state is kept between calls. The listing never selects
 * manifest_json, and manifest_version is filled in rather than read.
 */
#include "storage/repository_rows.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <limits>

#include "storage/statement.hpp"

namespace rh::storage {
namespace {

// On a url that is already stored, every non-key column takes the new value and nothing of the old
// row survives but its key; an absent icon binds NULL and clears a stored one.
constexpr const char* kUpsert = R"sql(
        INSERT INTO repositories (url, name, manifest_json, icon_url, plugin_count, added_at)
        VALUES (?1, ?2, ?3, ?4, ?5, ?6)
        ON CONFLICT(url) DO UPDATE SET
            name = excluded.name,
            manifest_json = excluded.manifest_json,
            icon_url = excluded.icon_url,
            plugin_count = excluded.plugin_count,
            added_at = excluded.added_at
        )sql";

// read_record reads these five columns by position in exactly this order, so adding or reordering
// a column here means changing read_record to match.
constexpr const char* kList = R"sql(
        SELECT url, name, icon_url, plugin_count, added_at
        FROM repositories
        ORDER BY added_at DESC
        )sql";

constexpr const char* kManifestOf = "SELECT manifest_json FROM repositories WHERE url = ?1";
constexpr const char* kDelete = "DELETE FROM repositories WHERE url = ?1";
constexpr const char* kDeleteAll = "DELETE FROM repositories";
constexpr const char* kAllManifests = "SELECT manifest_json FROM repositories";

// The listing's one lenient column: a count that is NULL, a float, text or negative is 0.
std::uint64_t read_plugin_count(RowReader& row) {
  // next advances the reader's index before the read can throw, so a failed count still consumes
  // its column and read_record's next call reads added_at.
  try {
    const auto count = row.next<std::int64_t>();
    // For example, a stored 7 reads 7, while a stored -3 or 0 reads 0; NULL, REAL and TEXT throw
    // database_error in next and land in the catch.
    return count > 0 ? static_cast<std::uint64_t>(count) : 0;
  } catch (const database_error&) {
    return 0;
  }
}

RepositoryRecord read_record(RowReader& row) {
  RepositoryRecord record;
  record.url = row.next<std::string>();
  record.name = row.next<std::string>();
  record.icon_url = row.next<std::optional<std::string>>();
  record.plugin_count = read_plugin_count(row);
  record.added_at = row.next<std::int64_t>();
  // The column is not stored, so every record read back carries 1.
  record.manifest_version = 1;
  return record;
}

}  // namespace

void upsert_repository(const Database& db, const RepositoryRecord& record,
                       const std::string& manifest_json) {
  // Counts beyond the signed range cannot occur for a real manifest; keep the largest.
  const auto count = static_cast<std::int64_t>(
      std::min<std::uint64_t>(record.plugin_count, std::numeric_limits<std::int64_t>::max()));
  execute(db, kUpsert, record.url, record.name, manifest_json, record.icon_url, count,
          record.added_at);
}

std::vector<RepositoryRecord> list_repositories(const Database& db) {
  return query_all(db, kList, read_record);
}

std::optional<std::string> get_repository_manifest_json(const Database& db,
                                                        const std::string& url) {
  // The url is the primary key, so at most one row matches. A manifest that is not valid text
  // throws here and fails the call, unlike the all-rows read below.
  return query_first(db, kManifestOf, [](RowReader& row) { return row.next<std::string>(); },
                     url);
}

void delete_repository(const Database& db, const std::string& url) { execute(db, kDelete, url); }

void delete_all_repositories(const Database& db) { execute(db, kDeleteAll); }

std::vector<std::string> get_all_repository_manifest_texts(const Database& db) {
  return db.with_connection([](SQLite::Database& conn) {
    SQLite::Statement stmt(conn, kAllManifests);
    std::vector<std::string> texts;
    // Only conversion errors are caught, one row at a time; an error from executeStep itself
    // leaves with_connection and fails the whole call.
    while (stmt.executeStep()) {
      RowReader row(stmt);
      try {
        texts.push_back(row.next<std::string>());
      } catch (const database_error&) {
        // not text (or not UTF-8): this row offers no manifest
      }
    }
    return texts;
  });
}

}  // namespace rh::storage
