#pragma once
// The watchlist: one entry per saved title (media_id is unique), with a list status and an
// optional score. `tv_type` and `status` are free text, neither checked nor interpreted.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "storage/database.hpp"

namespace rh::storage {

struct WatchlistItem {
  std::optional<std::int64_t> id;  // the row id when read; ignored when saving
  std::string media_id;
  std::string provider_id;
  std::string title;
  std::optional<std::string> poster_url;
  std::string tv_type;
  std::string status;
  std::optional<double> score;
  std::int64_t added_at = 0;  // milliseconds since the epoch, as the front-end gives it

  bool operator==(const WatchlistItem&) const = default;
};
RH_JSON_RECORD(WatchlistItem, id, media_id, provider_id, title, poster_url, tv_type, status,
               score, added_at)

// Inserts the entry, or on an existing media id replaces only its status and score (an item
// without a score clears the stored one) and its poster when the item has one.
void set_watchlist_item(const Database& db, const WatchlistItem& item);

// Every entry, newest `added_at` first.
std::vector<WatchlistItem> get_watchlist(const Database& db);

void remove_watchlist_item(const Database& db, const std::string& media_id);

}  // namespace rh::storage
