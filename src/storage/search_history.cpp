/*
 * Stores search entries in `search_history`. The list of kinds is written as JSON text and parsed
 * back on read, so a malformed stored value gives an empty list instead of a failed listing.
 * Adding upserts by key, the listing returns the newest entries first up to a bound limit, and
 * removal goes by key. read_search_history_item prepares the JSON argument of an add, supplying a
 * missing "types".
 */
#include "storage/search_history.hpp"

#include "storage/statement.hpp"

namespace rh::storage {
namespace {

// Only the first statement of the text runs; the trailing semicolon and blanks are its tail.
constexpr const char* kAdd = R"sql(
        INSERT INTO search_history (search_text, searched_at, types, key)
        VALUES (?1, ?2, ?3, ?4)
        ON CONFLICT(key) DO UPDATE SET
            searched_at = excluded.searched_at,
            types = excluded.types;
        )sql";

// The limit is bound as a signed 64-bit value, and SQLite treats a negative LIMIT as no limit.
constexpr const char* kRecent = R"sql(
        SELECT id, search_text, searched_at, types, key
        FROM search_history
        ORDER BY searched_at DESC
        LIMIT ?1
        )sql";

constexpr const char* kRemove = "DELETE FROM search_history WHERE key = ?1";
constexpr const char* kClear = "DELETE FROM search_history";

// The column order must match kRecent's SELECT list.
SearchHistoryItem read_item(RowReader& row) {
  SearchHistoryItem item;
  item.id = row.next<std::int64_t>();
  item.search_text = row.next<std::string>();
  item.searched_at = row.next<std::int64_t>();
  // Only a malformed kinds text is forgiven: a column that is not TEXT still throws database_error
  // from next and fails the whole listing.
  item.types = read_search_types(row.next<std::string>());
  item.key = row.next<std::string>();
  return item;
}

}  // namespace

SearchHistoryItem read_search_history_item(const json::Value& value) {
  // Only an object without the key gets the empty array; any other value, null included, goes to
  // read_arg unchanged.
  if (value.is_object() && !value.contains("types")) {
    json::Value with_types = value;
    with_types["types"] = json::Value::array();
    return json::read_arg<SearchHistoryItem>(with_types);
  }
  return json::read_arg<SearchHistoryItem>(value);
}

std::string write_search_types(const std::vector<catalogue::TvType>& types) {
  // If serialising fails, the stored text becomes the empty array, which read_search_types reads
  // back as an empty list.
  try {
    return json::to_string(types);
  } catch (const std::exception&) {
    return "[]";
  }
}

std::vector<catalogue::TvType> read_search_types(const std::string& text) {
  try {
    return json::parse<std::vector<catalogue::TvType>>(text);
  } catch (const json::ReadError&) {
    return {};
  }
}

void add_search_history(const Database& db, const SearchHistoryItem& item) {
  // item.id is never bound, so the table assigns the row id; on a key conflict search_text keeps
  // its stored value.
  execute(db, kAdd, item.search_text, item.searched_at, write_search_types(item.types), item.key);
}

std::vector<SearchHistoryItem> get_search_history(const Database& db,
                                                  std::optional<std::uint64_t> limit) {
  // An absent limit gives 20. A limit above 2^63-1 wraps in the cast: 2^64-1 becomes -1.
  const auto n = static_cast<std::int64_t>(limit.value_or(kDefaultSearchHistoryLimit));
  return query_all(db, kRecent, read_item, n);
}

void remove_search_history_item(const Database& db, const std::string& key) {
  execute(db, kRemove, key);
}

void clear_search_history(const Database& db) { execute(db, kClear); }

}  // namespace rh::storage
