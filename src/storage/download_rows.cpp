/*
 * Reads and writes rows of the downloads table through the statement helpers: one row by id, every
 * row newest first, a progress update and a delete. Both reads select the same eighteen columns
 * and map them through read_record in that order.
 */
#include "storage/download_rows.hpp"

#include "storage/statement.hpp"

namespace rh::storage {
namespace {

// The column order here and in kList must match the order of the next calls in read_record.
constexpr const char* kGet = R"sql(
        SELECT id, parent_id, url, source_api, media_title, episode_title, season_num,
               episode_num, tv_type, poster_url, file_path, total_bytes, downloaded_bytes,
               status, error_message, headers_json, created_at, completed_at
        FROM downloads
        WHERE id = ?1
        )sql";

constexpr const char* kList = R"sql(
        SELECT id, parent_id, url, source_api, media_title, episode_title, season_num,
               episode_num, tv_type, poster_url, file_path, total_bytes, downloaded_bytes,
               status, error_message, headers_json, created_at, completed_at
        FROM downloads
        ORDER BY created_at DESC
        )sql";

// total_bytes changes only when ?2 is above zero, so 0 or -1 keeps the stored total; a null ?5
// keeps completed_at, while error_message is always overwritten, null included.
constexpr const char* kUpdateProgress = R"sql(
        UPDATE downloads SET
            downloaded_bytes = ?1,
            total_bytes = CASE WHEN ?2 > 0 THEN ?2 ELSE total_bytes END,
            status = ?3,
            error_message = ?4,
            completed_at = COALESCE(?5, completed_at)
        WHERE id = ?6
        )sql";

constexpr const char* kDelete = "DELETE FROM downloads WHERE id = ?1";

// Stored byte counts of zero or below read as 0; for example -1 becomes 0.
std::uint64_t non_negative(std::int64_t value) {
  return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

// Each next call takes the following column, so the order of the calls is the column order of the
// SELECT.
DownloadRecord read_record(RowReader& row) {
  DownloadRecord r;
  r.id = row.next<std::string>();
  r.parent_id = row.next<std::string>();
  r.url = row.next<std::string>();
  r.source_api = row.next<std::string>();
  r.media_title = row.next<std::string>();
  r.episode_title = row.next<std::optional<std::string>>();
  r.season_num = row.next<std::optional<std::int32_t>>();
  r.episode_num = row.next<std::optional<std::int32_t>>();
  r.tv_type = row.next<std::string>();
  r.poster_url = row.next<std::optional<std::string>>();
  r.file_path = row.next<std::string>();
  r.total_bytes = non_negative(row.next<std::int64_t>());
  r.downloaded_bytes = non_negative(row.next<std::int64_t>());
  r.status = row.next<std::string>();
  r.error_message = row.next<std::optional<std::string>>();
  r.headers_json = row.next<std::optional<std::string>>();
  r.created_at = row.next<std::int64_t>();
  r.completed_at = row.next<std::optional<std::int64_t>>();
  return r;
}

}  // namespace

// Empty when no row has that id.
std::optional<DownloadRecord> get_download(const Database& db, const std::string& id) {
  return query_first(db, kGet, read_record, id);
}

std::vector<DownloadRecord> list_downloads(const Database& db) {
  return query_all(db, kList, read_record);
}

void update_download_progress(const Database& db, const std::string& id,
                              std::int64_t downloaded_bytes, std::int64_t total_bytes,
                              const std::string& status,
                              const std::optional<std::string>& error_message,
                              std::optional<std::int64_t> completed_at) {
  // Arguments follow the placeholder numbers ?1 to ?5 in order, with the id last for ?6.
  execute(db, kUpdateProgress, downloaded_bytes, total_bytes, status, error_message,
          completed_at, id);
}

void delete_download(const Database& db, const std::string& id) { execute(db, kDelete, id); }

}  // namespace rh::storage
