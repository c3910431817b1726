/*
 * Stores and reads watch progress in the watch_history table through the statement helpers:
 * execute for writes, and query_all or query_first with read_item to turn each selected row into a
 * WatchHistoryItem. Every SELECT lists the same twelve columns in the order read_item consumes
 * them, so the queries and read_item must change together.
 */
#include "storage/watch_history.hpp"

#include "storage/statement.hpp"

namespace rh::storage {
namespace {

// The conflict target needs a unique constraint on these three columns. On an update, provider_id
// and episode_name keep the values of the first save.
constexpr const char* kSave = R"sql(
        INSERT INTO watch_history (
            media_id, provider_id, title, poster_url, episode_num, season_num,
            episode_name, position_ms, duration_ms, last_watched_at, is_completed
        ) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)
        ON CONFLICT(media_id, episode_num, season_num) DO UPDATE SET
            position_ms = excluded.position_ms,
            duration_ms = excluded.duration_ms,
            last_watched_at = excluded.last_watched_at,
            is_completed = excluded.is_completed,
            poster_url = COALESCE(excluded.poster_url, watch_history.poster_url),
            title = excluded.title
        )sql";

// ?1 is bound as a signed 64-bit number.
constexpr const char* kRecent = R"sql(
        SELECT id, media_id, provider_id, title, poster_url, episode_num, season_num,
               episode_name, position_ms, duration_ms, last_watched_at, is_completed
        FROM watch_history
        ORDER BY last_watched_at DESC
        LIMIT ?1
        )sql";

constexpr const char* kLatestOfMedia = R"sql(
        SELECT id, media_id, provider_id, title, poster_url, episode_num, season_num,
               episode_name, position_ms, duration_ms, last_watched_at, is_completed
        FROM watch_history
        WHERE media_id = ?1
        ORDER BY last_watched_at DESC
        LIMIT 1
        )sql";

// When ?2 is NULL the title branch is false, so only the media id matches. A row that matches both
// branches appears once. SQLite's LOWER folds ASCII letters only.
constexpr const char* kOfMedia = R"sql(
        SELECT id, media_id, provider_id, title, poster_url, episode_num, season_num,
               episode_name, position_ms, duration_ms, last_watched_at, is_completed
        FROM watch_history
        WHERE media_id = ?1 OR (?2 IS NOT NULL AND LOWER(title) = LOWER(?2))
        ORDER BY season_num ASC, episode_num ASC
        )sql";

constexpr const char* kClear = "DELETE FROM watch_history";
constexpr const char* kRemoveMedia = "DELETE FROM watch_history WHERE media_id = ?1";

// The columns are read strictly in SELECT order, and a stored is_completed other than 1 reads as
// false.
WatchHistoryItem read_item(RowReader& row) {
  WatchHistoryItem item;
  item.id = row.next<std::int64_t>();
  item.media_id = row.next<std::string>();
  item.provider_id = row.next<std::string>();
  item.title = row.next<std::string>();
  item.poster_url = row.next<std::optional<std::string>>();
  item.episode_num = row.next<std::optional<std::int32_t>>();
  item.season_num = row.next<std::optional<std::int32_t>>();
  item.episode_name = row.next<std::optional<std::string>>();
  item.position_ms = row.next<std::int64_t>();
  item.duration_ms = row.next<std::int64_t>();
  item.last_watched_at = row.next<std::int64_t>();
  item.is_completed = row.next<std::int64_t>() == 1;
  return item;
}

}  // namespace

void save_watch_progress(const Database& db, const WatchHistoryItem& item) {
  // The arguments are bound in ?1 to ?11 order; the item's id is never bound, so SQLite assigns
  // the row id.
  execute(db, kSave, item.media_id, item.provider_id, item.title, item.poster_url,
          item.episode_num, item.season_num, item.episode_name, item.position_ms,
          item.duration_ms, item.last_watched_at, item.is_completed);
}

std::vector<WatchHistoryItem> get_watch_history(const Database& db, std::uint64_t limit) {
  // For example, a limit of 2^64-1 becomes -1 after the cast.
  return query_all(db, kRecent, read_item, static_cast<std::int64_t>(limit));
}

std::optional<WatchHistoryItem> get_media_progress(const Database& db,
                                                   const std::string& media_id) {
  return query_first(db, kLatestOfMedia, read_item, media_id);
}

std::vector<WatchHistoryItem> get_media_watch_history(const Database& db,
                                                      const std::string& media_id,
                                                      const std::optional<std::string>& title) {
  return query_all(db, kOfMedia, read_item, media_id, title);
}

void clear_watch_history(const Database& db) { execute(db, kClear); }

void remove_watch_history_item(const Database& db, const std::string& media_id) {
  execute(db, kRemoveMedia, media_id);
}

}  // namespace rh::storage
