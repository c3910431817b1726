/*
 * Lists the packages in the plugins folder, then fills missing icons from the stored repository
 * plugins. A failure to read the repositories only leaves those icons out.
 */
#include "extensions/installed_plugins.hpp"

#include <exception>
#include <optional>
#include <string_view>

#include "extensions/installed_packages.hpp"
#include "extensions/repository_records.hpp"
#include "core/name_matching.hpp"
#include "storage/repository_rows.hpp"

namespace rh::extensions {

std::vector<PluginManifest> list_installed_plugins(const PluginManager& plugins, const storage::Database& db) {
  std::vector<PluginManifest> installed = list_installed_packages(plugins.plugins_dir);

  std::vector<PluginManifest> offered;
  try {
    // Each stored repository text is deserialized, and only its plugin list is kept.
    offered = storage::get_all_repository_plugins(
        db, [](const std::string& text) { return deserialize_repository_manifest(text).plugins; });
  } catch (const std::exception&) {
    // the listing goes out without repository icons
  }
  // With no repository plugins there is nothing to match, so the package records go out unchanged.
  if (offered.empty()) return installed;

  for (auto& record : installed) {
    // An icon already taken from the package itself is never replaced.
    if (record.icon_url) continue;
    std::optional<std::string_view> internal;
    if (record.internal_name) internal = std::string_view(*record.internal_name);
    // The match compares the record's name and, when present, its internal name; the matched
    // plugin's icon is taken as it is.
    if (auto icon = names::names_match(record.name, internal, offered)) record.icon_url = std::move(*icon);
  }
  return installed;
}

}  // namespace rh::extensions
