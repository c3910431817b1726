/*
 * Builds one page of a named home shelf. For the built-in provider on page 2 or later it first
 * scrapes the site's category page, and a scrape that fails counts as empty. Otherwise, or when
 * the scrape is empty, it takes the engine's main page for that page number and returns the shelf
 * with the same name. When no shelf matches, an empty horizontal shelf with that name comes back.
 */
#include "catalogue/shelf_expansion.hpp"

#include <exception>
#include <utility>
#include <vector>

#include "catalogue/home_shelves.hpp"
#include "catalogue/main_page.hpp"
#include "catalogue/scraping_provider.hpp"

namespace rh::catalogue {

namespace {

// The scraped items, or none when the scrape fails (silently: the engine answers instead).
Task<std::vector<SearchResponse>> try_scrape(Runtime& runtime, std::string site_url, std::string shelf_name,
                                             std::int32_t page) {
  try {
    co_return co_await scrape_category_page(runtime, std::move(site_url), std::move(shelf_name), page);
  } catch (const std::exception&) {
    // Every std::exception, TimeoutError included, becomes an empty list, which sends expand_shelf
    // on to the engine.
    co_return std::vector<SearchResponse>{};
  }
}

}  // namespace

Task<ShelfPage> expand_shelf(const ProviderRegistry& registry, std::string site_url,
                             std::optional<std::string> provider, std::string shelf_name, std::int32_t page) {
  auto resolved = co_await resolve_provider_name(registry.engine(), std::move(provider));

  if (resolved && is_builtin_provider(*resolved) && page >= 2) {
    // shelf_name is copied, not moved, because the fallback below still compares with it and names
    // the result by it.
    auto items = co_await try_scrape(registry.engine().runtime(), std::move(site_url), shelf_name, page);
    if (!items.empty()) {
      HomePageList shelf;
      shelf.name = shelf_name;
      shelf.list = std::move(items);
      shelf.is_horizontal = true;
      co_return shelf_page_of(std::move(shelf), page);
    }
  }

  auto shelves = co_await registry_main_page(registry, std::move(resolved), page);
  // The match is exact and case-sensitive, and the first shelf with that name wins.
  for (auto& shelf : shelves)
    if (shelf.name == shelf_name) co_return shelf_page_of(std::move(shelf), page);

  HomePageList empty;
  empty.name = std::move(shelf_name);
  empty.is_horizontal = true;
  co_return shelf_page_of(std::move(empty), page);
}

}  // namespace rh::catalogue
