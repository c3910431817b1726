/*
 * Runs the download manager's own statements on the downloads table, each inside a single
 * db.with_connection call. record_start reads the id's stored url and file path first. Only when
 * no row exists does it probe numbered candidates of the wanted path against other ids' rows, and
 * then it upserts the row as pending. mark_paused tries the update first and queries the status
 * only when nothing changed, so it can tell a missing row from a completed one.
 */
#include "downloads/download_store.hpp"

#include <chrono>

#include "downloads/download_paths.hpp"
#include "storage/statement.hpp"

namespace rh::downloads {
namespace {

constexpr const char* kSelectExisting = "SELECT url, file_path FROM downloads WHERE id = ?1";

// The id's own row (?2) is excluded, so a start never finds its own stored path taken.
constexpr const char* kPathTaken = "SELECT 1 FROM downloads WHERE file_path = ?1 AND id <> ?2 LIMIT 1";

// Columns left out of DO UPDATE (parent, titles, season, episode, tv type, poster, file_path,
// created_at) keep their stored values on a restart. COALESCE keeps the old headers when ?16 is
// bound NULL.
constexpr const char* kUpsert = R"sql(
        INSERT INTO downloads (id, parent_id, url, source_api, media_title, episode_title,
                               season_num, episode_num, tv_type, poster_url, file_path,
                               total_bytes, downloaded_bytes, status, error_message,
                               headers_json, created_at, completed_at)
        VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)
        ON CONFLICT(id) DO UPDATE SET
            url = excluded.url,
            total_bytes = excluded.total_bytes,
            downloaded_bytes = excluded.downloaded_bytes,
            status = excluded.status,
            error_message = excluded.error_message,
            completed_at = excluded.completed_at,
            headers_json = COALESCE(excluded.headers_json, downloads.headers_json)
        )sql";

// Only downloaded_bytes is reset, so total_bytes and completed_at stay. The status guard makes a
// completed row match nothing, so exec reports 0 changes for it.
constexpr const char* kMarkPaused = R"sql(
        UPDATE downloads SET downloaded_bytes = 0, status = 'paused', error_message = NULL
        WHERE id = ?1 AND status <> 'completed'
        )sql";

constexpr const char* kStatus = "SELECT status FROM downloads WHERE id = ?1";

// Guards against an endless search; far more rows than anyone keeps for one title.
constexpr unsigned kMaxNumberedPaths = 100000;

}  // namespace

RecordedStart record_start(const storage::Database& db, const std::string& id, const DownloadRequest& r,
                           const std::filesystem::path& wanted_path, std::int64_t now) {
  const std::optional<std::string> headers_json =
      r.headers ? std::optional<std::string>(headers_to_json(*r.headers)) : std::nullopt;
  return db.with_connection([&](SQLite::Database& conn) {
    RecordedStart out;
    {
      SQLite::Statement existing(conn, kSelectExisting);
      storage::bind_params(existing, id);
      if (existing.executeStep()) {
        storage::RowReader row(existing);
        out.previous_url = row.next<std::string>();
        out.file_path = row.next<std::string>();
      }
    }
    // Only a new id searches for a path. An existing row keeps the file_path read above, and the
    // upsert leaves that column untouched anyway.
    if (!out.previous_url) {
      for (unsigned n = 1;; ++n) {
        // Reached only after 100000 candidates all turned out to be held by other ids.
        if (n > kMaxNumberedPaths) throw storage::database_error("no free file name for " + wanted_path.string());
        const std::filesystem::path candidate = numbered_path(wanted_path, n);
        SQLite::Statement taken(conn, kPathTaken);
        storage::bind_params(taken, candidate.string(), id);
        // No result row means no other id holds this candidate, so it is taken and the search
        // stops.
        if (!taken.executeStep()) {
          out.file_path = candidate;
          break;
        }
      }
    }
    SQLite::Statement upsert(conn, kUpsert);
    // The values are bound in placeholder order ?1 to ?18. The two zeros, "pending", the null
    // error and the null completion time are what every start writes.
    storage::bind_params(upsert, id, r.parent_id, r.url, r.source_api, r.media_title, r.episode_title, r.season_num,
                         r.episode_num, r.tv_type, r.poster_url, out.file_path.string(), std::int64_t{0},
                         std::int64_t{0}, std::string("pending"), std::nullopt, headers_json, now, std::nullopt);
    upsert.exec();
    return out;
  });
}

PauseMark mark_paused(const storage::Database& db, const std::string& id) {
  return db.with_connection([&](SQLite::Database& conn) {
    SQLite::Statement update(conn, kMarkPaused);
    storage::bind_params(update, id);
    // A changed row means the id existed and was not completed.
    if (update.exec() > 0) return PauseMark::Marked;
    SQLite::Statement status(conn, kStatus);
    storage::bind_params(status, id);
    // The update changed nothing, so either no row has this id or its status kept it out of the
    // update.
    if (!status.executeStep()) return PauseMark::NoRow;
    // Any status read here other than "completed" is still reported as Marked.
    return status.getColumn(0).getString() == "completed" ? PauseMark::Completed : PauseMark::Marked;
  });
}

// This uses the wall clock rather than steady_clock because the value is stored as created_at and
// completed_at.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace rh::downloads
