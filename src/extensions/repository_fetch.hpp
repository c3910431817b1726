#pragma once
// Fetching a plugin repository from the link a user pasted. The link is normalised, a list of
// candidate URLs is derived from it (fallback file names, other branches), and the candidates
// are requested one after another until one answers with JSON. The document's further
// plugin-list links are followed, and each plugin entry becomes a PluginManifest marked
// "installed" or "available" against the packages in the plugins folder.
//
//   RepositoryManifest repo = co_await fetch_repository_manifest(manager, "rh.repo?example.org/x");
//
// Every failure of a single candidate is recorded and the next one tried; only when all fail
// does the fetch fail, with "Could not access repository at {normalised link}: {last failure}".

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/value.hpp"
#include "core/runtime.hpp"
#include "extensions/plugin_manager.hpp"
#include "extensions/repository_links.hpp"
#include "extensions/repository_records.hpp"

namespace rh::extensions {

// The most bytes a repository document or a plugin list may have; a longer body fails its
// request as a network error.
inline constexpr std::size_t kRepositoryBodyCap = std::size_t{16} << 20;

// The URLs tried for a normalised link, in order, without repeats: the link; the other
// fallback file names when it ends with one; the other branches of each of those; and, unless
// it ends with ".json" or "/repo", the fallback file names inside it as a folder.
std::vector<std::string> repository_candidates(std::string_view base);

// The registered reason phrase of an HTTP status code ("Not Found"), or nothing.
std::optional<std::string_view> status_reason(int status);

// The plugin of one repository entry, or nothing when the entry is no object or names no
// package URL. `installed_names` are the names of the installed packages.
std::optional<PluginManifest> plugin_from_entry(const json::Value& entry, const std::string& repository_url,
                                                const std::vector<std::string>& installed_names);

// Fetches the repository behind `link` with the manager's client, following plugin-list
// links, and marks its plugins against the manager's plugins folder.
Task<RepositoryManifest> fetch_repository_manifest(std::shared_ptr<const PluginManager> manager, std::string link,
                                                   RepositoryHosts hosts);
// The same with the configured hosts.
inline Task<RepositoryManifest> fetch_repository_manifest(std::shared_ptr<const PluginManager> manager,
                                                          std::string link) {
  return fetch_repository_manifest(std::move(manager), std::move(link), RepositoryHosts::configured());
}

}  // namespace rh::extensions
