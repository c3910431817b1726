/*
 * Builds the home screen's shelves. Both entry points start the engine, then check whether any
 * extension package is installed; that listing runs through run_blocking on the engine's runtime.
 * Next they resolve the provider name and fetch its main page through the registry.
 * get_home_catalog also reads the watch history on the runtime's database executor and, on page 1
 * only, puts the shelf built by continue_watching_shelf in front. Exceptions from the package
 * listing and the history read are caught, and each only leaves shelves out.
 */
#include "catalogue/home_shelves.hpp"

#include <fmt/format.h>

#include <exception>
#include <set>
#include <utility>

#include "catalogue/main_page.hpp"
#include "extensions/engine_process.hpp"
#include "extensions/installed_packages.hpp"

namespace rh::catalogue {

namespace {

// Whether any extension package is installed; a listing that fails counts as none.
Task<bool> any_package_installed(const ProviderRegistry& registry) {
  // The path is copied so the lambda below captures it by value and does not reach back into the
  // registry while it runs.
  const std::filesystem::path dir = registry.plugins().plugins_dir;
  try {
    // Named operands: g++ 12 may destroy temporaries of a co_await expression twice.
    auto any = [dir] { return !extensions::list_installed_packages(dir).empty(); };
    auto listing = run_blocking(registry.engine().runtime(), std::move(any));
    co_return co_await std::move(listing);
  } catch (const std::exception&) {
    // Any exception, from the listing or from running it, counts as no package installed.
    co_return false;
  }
}

SearchResponse continue_watching_item(const storage::WatchHistoryItem& row) {
  SearchResponse item;
  // A row with an episode is named like "Dune (S1E3)" (title Dune, no season, episode 3: season 1
  // is assumed); a row without an episode keeps the bare title.
  item.name = row.episode_num
                  ? fmt::format("{} (S{}E{})", row.title, row.season_num.value_or(1), *row.episode_num)
                  : row.title;
  item.url = row.media_id;
  item.api_name = row.provider_id;
  item.tv_type = TvType::Movie;
  item.poster_url = row.poster_url;
  item.latest_episode = row.episode_num;
  item.season = row.season_num;
  item.episode = row.episode_num;
  return item;
}

}  // namespace

ShelfPage shelf_page_of(HomePageList shelf, std::int32_t page) {
  ShelfPage p;
  // Measured before the shelf is moved into p.list; with kShelfPageFull at 10, a shelf of 10 items
  // offers a next page and one of 9 does not.
  p.has_next = shelf.list.size() >= kShelfPageFull;
  p.list = std::move(shelf);
  p.current_page = page;
  return p;
}

std::optional<HomePageList> continue_watching_shelf(const std::vector<storage::WatchHistoryItem>& rows) {
  HomePageList shelf;
  shelf.name = std::string(kContinueWatching);
  shelf.is_horizontal = true;
  std::set<std::string> seen;
  for (const auto& row : rows) {
    // Finished rows, and rows at or under 10000 ms, are left out; a row at 10001 ms qualifies.
    if (row.is_completed || row.position_ms <= kContinueWatchingMinPositionMs) continue;
    const std::string& key = row.media_id.empty() ? row.title : row.media_id;
    // Rows come newest first, so the row kept for a title is its newest one, and later duplicates
    // are skipped.
    if (!seen.insert(key).second) continue;
    shelf.list.push_back(continue_watching_item(row));
  }
  if (shelf.list.empty()) return std::nullopt;
  return shelf;
}

Task<std::vector<ShelfPage>> get_home_shelves(const ProviderRegistry& registry, std::optional<std::string> provider) {
  co_await extensions::ensure_running(registry.engine());  // a failed start meets its failure below
  // With no package installed the reply is an empty list, and no provider is resolved or asked.
  if (!co_await any_package_installed(registry)) co_return std::vector<ShelfPage>{};
  auto resolved = co_await resolve_provider_name(registry.engine(), std::move(provider));
  auto shelves = co_await registry_main_page(registry, std::move(resolved), 1);
  std::vector<ShelfPage> pages;
  for (auto& shelf : shelves)
    if (!shelf.list.empty()) pages.push_back(shelf_page_of(std::move(shelf), 1));
  co_return pages;
}

Task<std::vector<HomePageList>> get_home_catalog(const ProviderRegistry& registry, const storage::Database& db,
                                                 std::optional<std::string> provider, std::int32_t page) {
  co_await extensions::ensure_running(registry.engine());
  const bool installed = co_await any_package_installed(registry);
  // The provider is resolved whether or not a package is installed; with none installed, the
  // shelves stay empty.
  auto resolved = co_await resolve_provider_name(registry.engine(), std::move(provider));
  std::vector<HomePageList> shelves;
  if (installed) shelves = co_await registry_main_page(registry, std::move(resolved), page);
  // Later pages carry only the provider's shelves, and the history is read for page 1 alone.
  if (page != 1) co_return shelves;

  std::optional<HomePageList> resume;
  try {
    // Reads the newest kContinueWatchingRows (20) history rows; the lambda captures the database
    // by reference.
    auto read = [&db] { return storage::get_watch_history(db, kContinueWatchingRows); };
    auto reading = run_blocking_on(registry.engine().runtime().database_executor(), std::move(read));
    auto rows = co_await std::move(reading);
    resume = continue_watching_shelf(rows);
  } catch (const std::exception&) {
    resume.reset();  // an unreadable history gives no such shelf
  }
  // Continue Watching goes ahead of every provider shelf.
  if (resume) shelves.insert(shelves.begin(), std::move(*resume));
  co_return shelves;
}

}  // namespace rh::catalogue
