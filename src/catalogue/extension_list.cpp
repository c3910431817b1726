/*
 * Builds the provider list for installed extensions from three sources: installed package
 * manifests, the plugins of stored repository manifests, and the engine's provider list.
 * get_available_extensions gathers them, reading packages and repositories through run_blocking
 * and asking the engine under a timeout, and turns each failure into an empty source instead of an
 * error. build_extension_list then pairs providers with manifests by name: paired ones become
 * engine-backed entries, unpaired manifests package-only ones, and both take a missing icon from
 * repository plugins through names_match.
 */
#include "catalogue/extension_list.hpp"

#include <fmt/format.h>

#include <exception>
#include <set>
#include <utility>

#include "core/unicode_text.hpp"
#include "extensions/installed_packages.hpp"
#include "extensions/repository_records.hpp"
#include "core/name_matching.hpp"
#include "storage/repository_rows.hpp"

namespace rh::catalogue {

namespace {

using extensions::EngineProviderInfo;
using extensions::PluginManifest;

const std::vector<std::string> kDefaultTypes{"Movie", "TvSeries"};

// Lowers the whole name and replaces spaces only: "My Site" becomes "my_site".
std::string extension_id(std::string_view provider_name) {
  std::string id = unicode::to_lower(provider_name);
  for (char& c : id)
    if (c == ' ') c = '_';
  return id;
}

// Version 3 gives "v3".
std::string version_text(std::int32_t version) { return fmt::format("v{}", version); }

ExtensionInfo engine_backed(const EngineProviderInfo& p, const PluginManifest& m,
                            const std::vector<PluginManifest>& repository_plugins) {
  ExtensionInfo e;
  e.id = extension_id(p.name);
  e.name = p.name;
  e.version = version_text(m.version);
  // The engine's types come first, then the manifest's, then Movie and TvSeries.
  e.supported_types = !p.supported_types.empty() ? p.supported_types
                      : !m.tv_types.empty()      ? m.tv_types
                                                 : kDefaultTypes;
  e.icon_url = m.icon_url ? m.icon_url : names::names_match(p.name, std::string_view(m.name), repository_plugins);
  e.description = m.description ? *m.description : "Dynamic .rh3 extension (" + p.lang + ")";
  e.language = p.lang;
  e.has_main_page = p.has_main_page;
  return e;
}

ExtensionInfo package_only(const PluginManifest& m, const std::vector<PluginManifest>& repository_plugins) {
  ExtensionInfo e;
  e.id = m.id;
  e.name = m.name;
  e.version = version_text(m.version);
  e.supported_types = !m.tv_types.empty() ? m.tv_types : kDefaultTypes;
  if (m.icon_url) {
    e.icon_url = m.icon_url;
  } else {
    std::optional<std::string_view> second;
    if (m.internal_name) second = std::string_view(*m.internal_name);
    e.icon_url = names::names_match(m.name, second, repository_plugins);
  }
  e.description = m.description;
  e.language = m.language;
  // Package-only entries always claim a main page, whatever the engine reports.
  e.has_main_page = true;
  return e;
}

}  // namespace

std::vector<ExtensionInfo> build_extension_list(const std::vector<PluginManifest>& installed,
                                                const std::vector<PluginManifest>& repository_plugins,
                                                const std::vector<EngineProviderInfo>& providers,
                                                std::string_view own_web_host) {
  std::vector<ExtensionInfo> out;
  // With nothing installed the list is empty, however many providers the engine lists.
  if (installed.empty()) return out;

  std::vector<const EngineProviderInfo*> candidates;
  // Providers whose main URL contains the product's own host are dropped, unless that would leave
  // none, in which case all are used.
  for (const auto& p : providers)
    if (p.main_url.find(own_web_host) == std::string::npos) candidates.push_back(&p);
  if (candidates.empty())
    for (const auto& p : providers) candidates.push_back(&p);

  std::set<std::string> paired;
  for (const EngineProviderInfo* p : candidates) {
    for (const auto& m : installed) {
      // Each provider takes the first installed manifest whose name matches; a paired manifest
      // stays eligible, so it may back several providers.
      if (!names::name_matches_plugin(m, p->name)) continue;
      out.push_back(engine_backed(*p, m, repository_plugins));
      paired.insert(m.id);
      break;
    }
  }
  // Manifests no provider took follow in installed order, after all the engine-backed entries.
  for (const auto& m : installed)
    if (!paired.contains(m.id)) out.push_back(package_only(m, repository_plugins));
  return out;
}

std::vector<PluginManifest> stored_repository_plugins(const storage::Database& db) {
  try {
    // Any exception, whether reading the table or parsing a stored manifest, yields no repository
    // plugins at all.
    return storage::get_all_repository_plugins(
        db, [](const std::string& text) { return extensions::deserialize_repository_manifest(text).plugins; });
  } catch (const std::exception&) {
    return {};
  }
}

Task<std::vector<ExtensionInfo>> get_available_extensions(extensions::EngineClient& engine,
                                                          const storage::Database& db,
                                                          std::filesystem::path plugins_dir,
                                                          std::string own_web_host) {
  std::vector<PluginManifest> installed;
  try {
    // Named operands: g++ 12 may destroy temporaries of a co_await expression twice.
    auto list = [plugins_dir] { return extensions::list_installed_packages(plugins_dir); };
    auto listing = run_blocking(engine.runtime(), std::move(list));
    installed = co_await std::move(listing);
  } catch (const std::exception&) {
    // A failed package listing counts as nothing installed, so the command returns an empty list.
    installed.clear();
  }
  if (installed.empty()) co_return std::vector<ExtensionInfo>{};
  // The engine is neither started nor waited for here: the list answers at once, with the
  // package-only entries while the engine is down or starting (the page asks again when the
  // engine's status changes).

  auto read = [&db] { return stored_repository_plugins(db); };
  auto reading = run_blocking(engine.runtime(), std::move(read));
  std::vector<PluginManifest> repository_plugins = co_await std::move(reading);

  std::vector<EngineProviderInfo> providers;
  try {
    auto request = engine.list_providers();
    // A timeout or any engine error leaves providers empty, so every installed manifest gets a
    // package-only entry.
    providers = co_await with_timeout(std::move(request), kProviderListWait);
  } catch (const std::exception&) {
    providers.clear();  // engine down, slow or unreadable: package-only entries
  }
  co_return build_extension_list(installed, repository_plugins, providers, own_web_host);
}

}  // namespace rh::catalogue
