#pragma once
// Watch history: per film or episode, how far the user watched. A row's identity is
// (media_id, episode_num, season_num); since SQLite treats NULLs as distinct, a save without
// an episode or season number always adds a row.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "storage/database.hpp"

namespace rh::storage {

struct WatchHistoryItem {
  std::optional<std::int64_t> id;  // the row id when read; ignored when saving
  std::string media_id;
  std::string provider_id;
  std::string title;
  std::optional<std::string> poster_url;
  std::optional<std::int32_t> episode_num;
  std::optional<std::int32_t> season_num;
  std::optional<std::string> episode_name;
  std::int64_t position_ms = 0;
  std::int64_t duration_ms = 0;
  std::int64_t last_watched_at = 0;  // milliseconds since the epoch, as the front-end gives it
  bool is_completed = false;         // stored as 1 or 0; read back true only for 1

  bool operator==(const WatchHistoryItem&) const = default;
};
RH_JSON_RECORD(WatchHistoryItem, id, media_id, provider_id, title, poster_url, episode_num,
               season_num, episode_name, position_ms, duration_ms, last_watched_at,
               is_completed)

// Inserts the item, or updates the row with the same identity: position, duration, time,
// completion flag and title are replaced, the poster only when the item has one.
void save_watch_progress(const Database& db, const WatchHistoryItem& item);

// Newest first, at most `limit` rows. The limit is passed to SQLite as a signed 64-bit
// number, so values beyond 2^63-1 wrap to a negative limit, which SQLite reads as "no limit".
std::vector<WatchHistoryItem> get_watch_history(const Database& db, std::uint64_t limit);

// The most recently watched row of the media id, if any.
std::optional<WatchHistoryItem> get_media_progress(const Database& db, const std::string& media_id);

// Every row of the media id and, with a title, every row whose title equals it after folding
// ASCII letters; ordered by season, then episode (absent numbers first).
std::vector<WatchHistoryItem> get_media_watch_history(const Database& db,
                                                      const std::string& media_id,
                                                      const std::optional<std::string>& title);

void clear_watch_history(const Database& db);

// Removes every row of the media id (all episodes of a series, all rows of a film).
void remove_watch_history_item(const Database& db, const std::string& media_id);

}  // namespace rh::storage
