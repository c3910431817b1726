/*
 * Keeps the watchlist table with one row per media id. set_watchlist_item inserts a row or updates
 * it, get_watchlist lists the rows with the most recently added first, and remove_watchlist_item
 * deletes by media id. read_item reads columns in kList's order.
 */
#include "storage/watchlist.hpp"

#include "storage/statement.hpp"

namespace rh::storage {
namespace {

// When the media id is already present, only the status, the score and a non-null poster change.
// The title, provider, tv_type and added_at keep their first values, so the item keeps its place
// in the list.
constexpr const char* kSet = R"sql(
        INSERT INTO watchlist (media_id, provider_id, title, poster_url, tv_type, status, score, added_at)
        VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)
        ON CONFLICT(media_id) DO UPDATE SET
            status = excluded.status,
            score = excluded.score,
            poster_url = COALESCE(excluded.poster_url, watchlist.poster_url)
        )sql";

constexpr const char* kList = R"sql(
        SELECT id, media_id, provider_id, title, poster_url, tv_type, status, score, added_at
        FROM watchlist
        ORDER BY added_at DESC
        )sql";

constexpr const char* kRemove = "DELETE FROM watchlist WHERE media_id = ?1";

// The score may be absent, but tv_type and status are read as required text.
WatchlistItem read_item(RowReader& row) {
  WatchlistItem item;
  item.id = row.next<std::int64_t>();
  item.media_id = row.next<std::string>();
  item.provider_id = row.next<std::string>();
  item.title = row.next<std::string>();
  item.poster_url = row.next<std::optional<std::string>>();
  item.tv_type = row.next<std::string>();
  item.status = row.next<std::string>();
  item.score = row.next<std::optional<double>>();
  item.added_at = row.next<std::int64_t>();
  return item;
}

}  // namespace

void set_watchlist_item(const Database& db, const WatchlistItem& item) {
  execute(db, kSet, item.media_id, item.provider_id, item.title, item.poster_url, item.tv_type,
          item.status, item.score, item.added_at);
}

std::vector<WatchlistItem> get_watchlist(const Database& db) {
  return query_all(db, kList, read_item);
}

void remove_watchlist_item(const Database& db, const std::string& media_id) {
  execute(db, kRemove, media_id);
}

}  // namespace rh::storage
