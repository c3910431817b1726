#pragma once
// Search history: past searches with the media kinds they were limited to. An entry's identity
// is its `key`, chosen by the front-end; its kinds are stored as compact JSON text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_enums.hpp"
#include "core/json/json.hpp"
#include "storage/database.hpp"

namespace rh::storage {

struct SearchHistoryItem {
  std::optional<std::int64_t> id;  // the row id when read; ignored when saving
  std::string search_text;
  std::int64_t searched_at = 0;  // milliseconds since the epoch, of the latest search
  std::vector<catalogue::TvType> types;
  std::string key;

  bool operator==(const SearchHistoryItem&) const = default;
};
RH_JSON_RECORD(SearchHistoryItem, id, search_text, searched_at, types, key)

// Reads the `item` argument of add_search_history. Like json::read_arg, except that an object
// without "types" reads with the empty list (null stays an error).
SearchHistoryItem read_search_history_item(const json::Value& value);

// The stored form of a list of kinds: compact JSON text such as ["Movie","Anime"].
std::string write_search_types(const std::vector<catalogue::TvType>& types);
// The kinds of a stored text; anything but a JSON array of kinds (blanks around it allowed)
// gives the empty list.
std::vector<catalogue::TvType> read_search_types(const std::string& text);

// Inserts the entry, or on an existing key takes the new time and kinds and keeps its id and
// text.
void add_search_history(const Database& db, const SearchHistoryItem& item);

// Newest first, at most `limit` entries (20 when absent). The limit goes to SQLite as a signed
// 64-bit number, so values beyond 2^63-1 mean "no limit".
inline constexpr std::uint64_t kDefaultSearchHistoryLimit = 20;
std::vector<SearchHistoryItem> get_search_history(const Database& db,
                                                  std::optional<std::uint64_t> limit);

void remove_search_history_item(const Database& db, const std::string& key);
void clear_search_history(const Database& db);

}  // namespace rh::storage
