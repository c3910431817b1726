#pragma once
// A provider's main page: its named shelves, computed by the engine (POST /main_page).
//
//   engine_main_page   one request; fails with the engine's or the reader's text.
//   registry_main_page reads the provider argument ("all" and friends: every provider at
//                      once; "none": nothing; "random": a gathering pass over the providers
//                      that have a main page; anything else: that provider), and turns every
//                      failure into an empty list, logged on standard error.
//
// Neither starts the engine; callers that want it running call ensure_running first.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/listing_records.hpp"
#include "catalogue/provider_registry.hpp"
#include "core/runtime.hpp"
#include "extensions/engine_client.hpp"

namespace rh::catalogue {

// The gathering pass stops once it holds more than this many shelves.
inline constexpr std::size_t kGatheredShelvesEnough = 11;

// One POST /main_page with {"page":N} or {"page":N,"provider":"…"}. Throws rh::Error with the
// client's text, "Failed to fetch main page from engine: {body}" for a status outside 2xx, or
// "Failed to parse main page JSON: {reason}. Raw response: {body}".
Task<std::vector<HomePageList>> engine_main_page(extensions::EngineClient& engine,
                                                 std::optional<std::string> provider, std::int32_t page);

// The registry's main page for a provider argument (see above). Never fails.
Task<std::vector<HomePageList>> registry_main_page(const ProviderRegistry& registry,
                                                   std::optional<std::string> provider, std::int32_t page);

}  // namespace rh::catalogue
