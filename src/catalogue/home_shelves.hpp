#pragma once
// The home screen: a provider's first main page as shelf pages (get_home_shelves), and one
// page of its main page as plain shelves with, on the first page, a "Continue Watching" shelf
// from the watch history in front (get_home_catalog). Neither fails: every failure leaves
// shelves out.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/listing_records.hpp"
#include "catalogue/provider_registry.hpp"
#include "catalogue/shelf_page.hpp"
#include "core/runtime.hpp"
#include "storage/database.hpp"
#include "storage/watch_history.hpp"

namespace rh::catalogue {

inline constexpr std::string_view kContinueWatching = "Continue Watching";
// How many history rows the shelf is built from, newest first.
inline constexpr std::uint64_t kContinueWatchingRows = 20;
// Rows at or below this position (milliseconds) are not worth resuming.
inline constexpr std::int64_t kContinueWatchingMinPositionMs = 10000;
// A shelf with at least this many items offers a next page.
inline constexpr std::size_t kShelfPageFull = 10;

// A shelf as its first page.
ShelfPage shelf_page_of(HomePageList shelf, std::int32_t page);

// The "Continue Watching" shelf of history rows (newest first): unfinished rows past 10 s, one
// per title (media id, or title when the id is empty); nothing when no row qualifies.
std::optional<HomePageList> continue_watching_shelf(const std::vector<storage::WatchHistoryItem>& rows);

// get_home_shelves: the engine started if it can be, nothing without an installed package,
// else the resolved provider's first main page, empty shelves dropped.
Task<std::vector<ShelfPage>> get_home_shelves(const ProviderRegistry& registry, std::optional<std::string> provider);

// get_home_catalog: the page of the resolved provider's main page (none without an installed
// package), and on page 1 the Continue Watching shelf in front.
Task<std::vector<HomePageList>> get_home_catalog(const ProviderRegistry& registry, const storage::Database& db,
                                                 std::optional<std::string> provider, std::int32_t page);

}  // namespace rh::catalogue
