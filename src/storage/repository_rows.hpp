#pragma once
// The `repositories` table: one row per subscribed plugin repository, with its listing fields
// and the whole fetched manifest kept as JSON text.

#include <cstdint>
#include <exception>
#include <iterator>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "storage/database.hpp"

namespace rh::storage {

// One stored repository as the repository list shows it.
struct RepositoryRecord {
  std::string name;
  std::string url;  // the table's key: the normalised URL that answered when it was added
  std::optional<std::string> icon_url;
  std::optional<std::int32_t> manifest_version;  // not stored: always 1 when read back
  std::uint64_t plugin_count = 0;
  std::int64_t added_at = 0;  // whole seconds since the Unix epoch

  bool operator==(const RepositoryRecord&) const = default;
};
RH_JSON_RECORD(RepositoryRecord, name, url, icon_url, manifest_version, plugin_count, added_at)

// Inserts the row, or replaces every other column of the row with the same url (an absent
// icon clears a stored one; the caller decides which old values to keep).
void upsert_repository(const Database& db, const RepositoryRecord& record,
                       const std::string& manifest_json);

// Every stored repository, newest `added_at` first. An unreadable plugin count reads as 0.
std::vector<RepositoryRecord> list_repositories(const Database& db);

// The stored manifest text of the url, or none when no row has it.
std::optional<std::string> get_repository_manifest_json(const Database& db,
                                                        const std::string& url);

void delete_repository(const Database& db, const std::string& url);
void delete_all_repositories(const Database& db);

// The manifest text of every row, in the order SQLite returns them; a row whose value is not
// readable text is skipped. A failure while reading the rows fails the whole call, so no
// caller ever mistakes a partial list for the full one.
std::vector<std::string> get_all_repository_manifest_texts(const Database& db);

// The plugins of every stored manifest that can be read, grouped by row in row order.
// `read_plugins` turns one manifest text into its plugin list and throws when the text cannot
// be read; such a manifest is left out silently. Database failures propagate.
template <class ReadPlugins>
auto get_all_repository_plugins(const Database& db, ReadPlugins read_plugins) {
  using Plugins = decltype(read_plugins(std::declval<const std::string&>()));
  Plugins plugins;
  for (const std::string& text : get_all_repository_manifest_texts(db)) {
    Plugins found;
    try {
      found = read_plugins(text);
    } catch (const std::exception&) {
      continue;  // an unreadable manifest offers nothing
    }
    plugins.insert(plugins.end(), std::make_move_iterator(found.begin()),
                   std::make_move_iterator(found.end()));
  }
  return plugins;
}

}  // namespace rh::storage
