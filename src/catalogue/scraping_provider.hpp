#pragma once
// The built-in provider for the anime site "Anime Dekho": for pages 2 and later of its shelves
// the site's category pages are read here, by CSS selector lists, instead of by the engine.
//
//   auto items = co_await scrape_category_page(runtime, site_url, "Hindi", 2);
//   // GET {site}/category/hindi-dub/page/2/
//
// The shelf name becomes one path segment (percent-encoded), so no name can reach another
// path of the site.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/category_page.hpp"
#include "catalogue/listing_records.hpp"
#include "core/runtime.hpp"

namespace rh::catalogue {

// The names under which the built-in provider is requested.
inline constexpr std::string_view kBuiltinProviderName = "AnimeDekhoProvider";
inline constexpr std::string_view kBuiltinProviderDisplayName = "Anime Dekho";
// The user agent of the category page requests.
inline constexpr std::string_view kScrapeUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/128.0.0.0 Safari/537.36";
// The most of a category page that is read; a larger page is a failed scrape.
inline constexpr std::size_t kCategoryPageCap = std::size_t{8} << 20;

// Whether a resolved provider name denotes the built-in provider (ASCII case ignored).
bool is_builtin_provider(std::string_view name);

// The site's category slug for a shelf name: lower-cased (Unicode), trimmed, then mapped
// ("hindi" and "hindi dub" to "hindi-dub"); other names stay as they are.
std::string category_slug(std::string_view shelf_name);

// "{site}/category/{slug}/page/{page}/", the slug as one percent-encoded path segment.
std::string category_page_url(std::string_view site_url, std::string_view slug, std::int32_t page);

// The time limit of a scrape.
inline constexpr std::chrono::seconds kScrapeTimeout{10};

// Fetches and reads one category page, body capped. The scrape has one deadline, `limit`
// after its start: the request has a time-out of `limit` of its own, and the wait for the
// page's share of the parse memory (html_parse_budget.hpp), which a dense page being parsed
// may hold whole, gets what the request left of it. The parse itself, once it has its memory,
// is not timed: it cannot be stopped safely midway, and its page's bound (HtmlDocument::
// limits_for) keeps what it costs in step with the page's size.
// A status outside 2xx gives no items; a failed request, a page over the cap, an unusable
// address, a page refused by the parser or a wait for parse memory past the deadline
// (TimeoutError) throws.
Task<std::vector<SearchResponse>> scrape_category_page(Runtime& runtime, std::string site_url,
                                                       std::string shelf_name, std::int32_t page,
                                                       std::chrono::milliseconds limit = kScrapeTimeout);

}  // namespace rh::catalogue
