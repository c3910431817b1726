#pragma once
// Streaming search: like multi-provider search, one task per provider bounded by 7 seconds,
// but each provider's items are announced the moment it finishes ("search://chunk", with a
// running count of finished providers) and "search://complete" closes the search after every
// chunk. The answer is the combined MultiSearchResult, with duplicates by url removed inside
// each provider's items and in "bundled".

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/listing_records.hpp"
#include "catalogue/provider_registry.hpp"
#include "catalogue/provider_search.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"

namespace rh::catalogue {

inline constexpr std::string_view kSearchChunkEvent = "search://chunk";
inline constexpr std::string_view kSearchCompleteEvent = "search://complete";

// Payload of "search://chunk", one per provider.
struct SearchChunk {
  std::string query;
  std::string provider;
  std::vector<SearchResponse> items;
  std::uint64_t completed_count = 0;  // providers finished so far, this one included
  std::uint64_t total_count = 0;
  bool is_done = false;  // completed_count >= total_count
};
RH_JSON_RECORD(SearchChunk, query, provider, items, completed_count, total_count, is_done)

// Payload of "search://complete", once per search.
struct SearchComplete {
  std::string query;
  std::uint64_t total_items = 0;      // items in "bundled"
  std::uint64_t total_providers = 0;  // groups in "grouped"
};
RH_JSON_RECORD(SearchComplete, query, total_items, total_providers)

// Delivers one event to the front-end; called from any thread. A throw is ignored.
using SearchEventSink = std::function<void(std::string_view event, const json::Value& payload)>;

// search_media_stream. The providers: the given list (unless empty or holding "all", "All" or
// "All Extensions"), else every engine provider, else every installed package's name. Chunks
// are emitted in the order of their counts, all before "search://complete". A query under 2
// bytes (after trimming) gives the empty result and no event.
Task<MultiSearchResult> search_media_stream(std::shared_ptr<const ProviderRegistry> registry, std::string query,
                                            std::optional<std::vector<std::string>> providers, SearchEventSink emit,
                                            std::chrono::steady_clock::duration limit = kProviderSearchLimit);

}  // namespace rh::catalogue
