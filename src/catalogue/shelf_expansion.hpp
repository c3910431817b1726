#pragma once
// expand_shelf: one further page of one home shelf. For the built-in provider, pages 2 and
// later come from the site's category page when that gives at least one item; every other
// page, and every scrape that fails or finds nothing, comes from the engine's main page.

#include <cstdint>
#include <optional>
#include <string>

#include "catalogue/provider_registry.hpp"
#include "catalogue/shelf_page.hpp"
#include "core/runtime.hpp"

namespace rh::catalogue {

// `site_url` is the built-in provider's site. Never fails.
Task<ShelfPage> expand_shelf(const ProviderRegistry& registry, std::string site_url,
                             std::optional<std::string> provider, std::string shelf_name, std::int32_t page);

}  // namespace rh::catalogue
