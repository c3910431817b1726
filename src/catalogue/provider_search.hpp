#pragma once
// Searching through the engine: registry_search (one engine search, which never fails: a
// failure is logged and gives no items), the command body of search_media (one provider or
// all), and search_media_multi (one task per provider, each bounded by 7 seconds, the items
// grouped by provider and interleaved into one list). The pieces that streaming search
// shares with multi-provider search are declared here too.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/listing_records.hpp"
#include "catalogue/provider_registry.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "extensions/plugin_manifest.hpp"

namespace rh::catalogue {

// One provider's part of a multi-provider answer.
struct ProviderSearchGroup {
  std::string provider;  // the api_name the group's items carry, or "Other"
  std::vector<SearchResponse> items;
  std::int32_t current_page = 1;
  bool has_next = false;
};
RH_JSON_RECORD(ProviderSearchGroup, provider, items, current_page, has_next)

// The answer of multi-provider and streaming search.
struct MultiSearchResult {
  std::vector<ProviderSearchGroup> grouped;  // ascending byte order of the group keys
  std::vector<SearchResponse> bundled;       // the groups' items interleaved
};
RH_JSON_RECORD(MultiSearchResult, grouped, bundled)

// How long one provider may take in a multi-provider or streaming search.
inline constexpr std::chrono::seconds kProviderSearchLimit{7};

// True when a search names no provider: absent, "", "All Extensions", "all" or "All".
bool is_unnamed_search_provider(const std::optional<std::string>& provider);

// POST /search with "query" and, when a provider is named, "provider". Never fails: a failure
// is written to standard error as "[ProviderRegistry] Error searching '{query}': {message}"
// and gives the empty list. Cancelling the awaiting task abandons the request without a line.
Task<std::vector<SearchResponse>> registry_search(const ProviderRegistry& registry, std::string query,
                                                  std::optional<std::string> provider);

// search_media: empty at once when no package is installed; otherwise the engine is made sure
// to run (a dead engine is started again), the provider name resolved and one engine search
// made.
Task<std::vector<SearchResponse>> search_media(const ProviderRegistry& registry, std::string query,
                                               std::optional<std::string> provider);

// search_media_multi: the query trimmed (a query under 2 bytes gives the empty result), one
// task per provider of the list (given, or the engine's providers that an installed package
// matches), each bounded by `limit`; no provider at all means one engine-wide search. The
// engine is made sure to run first (a dead engine is started again).
Task<MultiSearchResult> search_media_multi(std::shared_ptr<const ProviderRegistry> registry, std::string query,
                                           std::optional<std::vector<std::string>> providers,
                                           std::chrono::steady_clock::duration limit = kProviderSearchLimit);

// ---- shared with streaming search ----

// The installed packages of the registry's plugins folder, read on the blocking pool; a
// listing failure gives none.
Task<std::vector<extensions::PluginManifest>> installed_packages(const ProviderRegistry& registry);

// The bracket form of a provider list for the log: ["A", "B \"x\""], [] when empty.
std::string bracketed_names(const std::vector<std::string>& names);

// The query with leading and trailing Unicode white space removed.
std::string trim_query(std::string_view query);
// Empty, or Unicode white space only.
bool is_blank(std::string_view text);

// The given provider list when it is not empty and holds none of "all", "All" and
// "All Extensions"; nothing otherwise (the caller then builds its own list).
std::optional<std::vector<std::string>> explicit_provider_list(const std::optional<std::vector<std::string>>& providers);

// Whether an installed package stands for the engine provider `provider_name` in a
// multi-provider search (exact names, id, or one lower-cased name containing the other).
bool package_matches_provider(const extensions::PluginManifest& package, std::string_view provider_name);

// Gives every item with a blank api_name the provider's name.
void fill_api_names(std::vector<SearchResponse>& items, std::string_view provider);

// Groups items by api_name (blank ones under "Other"), groups in ascending byte order of their
// keys, and interleaves them by sweeps; with `unique_urls` an item whose url is already in the
// interleaved list is left out of it (the groups keep every item).
MultiSearchResult group_and_interleave(std::vector<SearchResponse> items, bool unique_urls);

}  // namespace rh::catalogue
