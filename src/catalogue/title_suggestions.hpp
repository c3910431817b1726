#pragma once
// Title suggestions while the user types a search: up to ten distinct film and series titles
// from the outside movie-metadata search service.
//
//   GET {service}/3/search/multi?api_key={key}&query=star%20wars&language=en-US
//
// Each call has its own client with a 2-second limit; the reply is read up to 2 MiB. A slow,
// failing, oversized or unexpected reply gives no suggestions.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/value.hpp"
#include "core/runtime.hpp"

namespace rh::catalogue {

inline constexpr auto kSuggestionsTimeout = std::chrono::seconds(2);
inline constexpr std::size_t kSuggestionsBodyCap = std::size_t{2} << 20;
inline constexpr std::size_t kMaxSuggestions = 10;

// The multi-search address for an already trimmed query.
std::string suggestions_url(std::string_view service_url, std::string_view key, std::string_view query);

// The suggestions in a decoded reply: titles of "movie" and "tv" results, trimmed, distinct, in
// order, at most ten. Anything but an object with a "results" array gives none.
std::vector<std::string> suggestions_of(const json::Value& reply);

// The whole lookup. Throws only when the HTTP client cannot be built.
Task<std::vector<std::string>> fetch_suggestions(Runtime& runtime, std::string service_url, std::string key,
                                                 std::string query,
                                                 std::chrono::milliseconds timeout = kSuggestionsTimeout);

}  // namespace rh::catalogue
