// expand_shelf with the real engine: the built-in provider's pages 2 and later from the
// stand-in of its site, page 1 and every failed scrape from the engine's main page.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <future>
#include <optional>

#include "catalogue/html_parse_budget.hpp"
#include "catalogue/scraping_provider.hpp"
#include "catalogue/shelf_expansion.hpp"
#include "home_fixture.hpp"

namespace rh::catalogue::test {
namespace {

// A category page of the site with `n` items named "{prefix} 1".."{prefix} n".
std::string category_page(const std::string& prefix, int n) {
  std::string html = "<!doctype html><body><ul data-results>";
  for (int i = 1; i <= n; ++i)
    html += "<li><article><h2 class=entry-title>" + prefix + " " + std::to_string(i) +
            "</h2><a class=lnk-blk href=\"/series-hindi/s" + std::to_string(i) + "/\"></a></article></li>";
  return html + "</ul></body>";
}

// The engine's shelves read these paths; page N of each has its own items.
rh::test::Handler engine_shelf(const std::string& prefix) {
  return [prefix](Exchange& ex) -> boost::asio::awaitable<void> {
    const std::string page = ex.request().query.substr(ex.request().query.find('=') + 1);
    rh::test::ServerHeaders headers{{"Content-Type", "text/html"}};  // (g++ 12: no braced lists in co_await)
    std::string html = cards(prefix + " p" + page, page == "1" ? 12 : 4);
    co_await ex.reply(200, std::move(html), std::move(headers));
  };
}

class ShelfExpansion : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    if (IsSkipped()) return;
    site.route("/shelf/hindi", engine_shelf("Engine Hindi"));
    site.route("/shelf/latest", engine_shelf("Engine Latest"));
    install_package("anime-dekho", scraper_manifest("Anime Dekho", site.url(""),
                                                    {{"Hindi", "/shelf/hindi"}, {"Latest", "/shelf/latest"}}));
    registry = real_registry();
    start_engine();
  }

  ShelfPage expand(std::optional<std::string> provider, std::string shelf, std::int32_t page) {
    return run(expand_shelf(*registry, site.url(""), std::move(provider), std::move(shelf), page));
  }

  std::vector<std::string> category_requests() const {
    std::vector<std::string> out;
    for (const auto& r : site.requests())
      if (r.path.starts_with("/category/")) out.push_back(r.path);
    return out;
  }

  HttpTestServer site;  // the scraped site and the pages the engine's package reads
  std::shared_ptr<const ProviderRegistry> registry;
};

TEST_F(ShelfExpansion, PageOneAlwaysComesFromTheEngine) {
  site.route("/category/hindi-dub/page/1/", rh::test::respond(200, category_page("Scraped", 3)));
  for (const char* provider : {"AnimeDekhoProvider", "animedekhoprovider", "ANIME DEKHO", "anime dekho"}) {
    const ShelfPage page = expand(std::string(provider), "Hindi", 1);
    EXPECT_EQ(page.list.name, "Hindi") << provider;
    ASSERT_EQ(page.list.list.size(), 12u) << provider;
    EXPECT_EQ(page.list.list[0].name, "Engine Hindi p1 1");
    EXPECT_TRUE(page.has_next);
    EXPECT_EQ(page.current_page, 1);
  }
  EXPECT_TRUE(category_requests().empty());
}

TEST_F(ShelfExpansion, LaterPagesOfTheBuiltinProviderAreScraped) {
  site.route("/category/hindi-dub/page/2/", rh::test::respond(200, category_page("Scraped", 10)));
  site.route("/category/romance/page/3/", rh::test::respond(200, category_page("Love", 9)));
  struct Case {
    std::string provider, shelf;
    std::int32_t page;
    std::size_t items;
    bool has_next;
  };
  const std::vector<Case> cases = {
      {"AnimeDekhoProvider", " Hindi ", 2, 10, true},
      {"Anime Dekho", "Romance", 3, 9, false},
  };
  for (const auto& c : cases) {
    const ShelfPage page = expand(c.provider, c.shelf, c.page);
    EXPECT_EQ(page.list.name, c.shelf);  // the argument unchanged
    EXPECT_TRUE(page.list.is_horizontal);
    EXPECT_EQ(page.list.list.size(), c.items);
    EXPECT_EQ(page.current_page, c.page);
    EXPECT_EQ(page.has_next, c.has_next);
    ASSERT_FALSE(page.list.list.empty());
    EXPECT_EQ(page.list.list[0].api_name, "Anime Dekho");
  }
  EXPECT_THAT(category_requests(), ::testing::ElementsAre("/category/hindi-dub/page/2/", "/category/romance/page/3/"));
}

TEST_F(ShelfExpansion, FailedOrEmptyScrapesFallBackToTheEngine) {
  site.route("/category/hindi-dub/page/2/", rh::test::respond(404, category_page("Hidden", 5)));
  site.route("/category/latest/page/2/", rh::test::respond(200, "<body>nothing here</body>"));
  site.route("/category/latest/page/3/", rh::test::generated(kCategoryPageCap + 1));
  struct Case {
    std::string shelf;
    std::int32_t page;
    std::string first;  // first item, empty for the empty shelf page
    std::size_t items;
  };
  const std::vector<Case> cases = {
      {"Hindi", 2, "Engine Hindi p2 1", 4},    // 404
      {"Latest", 2, "Engine Latest p2 1", 4},  // no items on the page
      {"Latest", 3, "Engine Latest p3 1", 4},  // page over the size cap
      {"latest", 2, "", 0},                    // the engine's shelf names match exactly
      {"Romance", 4, "", 0},                   // no such page anywhere (not routed: 404)
  };
  for (const auto& c : cases) {
    const ShelfPage page = expand(std::string("AnimeDekhoProvider"), c.shelf, c.page);
    EXPECT_EQ(page.list.name, c.shelf);
    ASSERT_EQ(page.list.list.size(), c.items) << c.shelf << " " << c.page;
    if (c.items) {
      EXPECT_EQ(page.list.list[0].name, c.first);
    }
    EXPECT_FALSE(page.has_next);
    EXPECT_EQ(page.current_page, c.page);
  }
}

// A page the HTML parser cannot finish (gumbo fails one of its own assertions on a CDATA
// section in a table's MathML or SVG text followed by text) is refused like any page that
// cannot be read: the shelf comes from the engine, and the program goes on scraping.
TEST_F(ShelfExpansion, PagesTheHtmlParserCannotFinishFallBackToTheEngine) {
  const std::vector<std::string> failures = {
      "<table><math><mi><![CDATA[y]]>t",
      "<table><svg><desc><![CDATA[y]]>t",
      "<table><svg><title><![CDATA[y]]>t",
      "<table><svg><foreignObject><![CDATA[y]]>t",
  };
  for (std::size_t i = 0; i < failures.size(); ++i)
    site.route("/category/hindi-dub/page/" + std::to_string(i + 2) + "/",
               rh::test::respond(200, category_page("Scraped", 10) + failures[i]));
  site.route("/category/latest/page/2/", rh::test::respond(200, category_page("Scraped", 3)));
  for (std::size_t i = 0; i < failures.size(); ++i) {
    SCOPED_TRACE(failures[i]);
    const auto n = static_cast<std::int32_t>(i + 2);
    const ShelfPage page = expand(std::string("AnimeDekhoProvider"), "Hindi", n);
    ASSERT_EQ(page.list.list.size(), 4u);
    EXPECT_EQ(page.list.list[0].name, "Engine Hindi p" + std::to_string(n) + " 1");
    EXPECT_EQ(page.current_page, n);
  }
  const ShelfPage after = expand(std::string("AnimeDekhoProvider"), "Latest", 2);
  ASSERT_EQ(after.list.list.size(), 3u);
  EXPECT_EQ(after.list.list[0].name, "Scraped 1");
  EXPECT_EQ(category_requests().size(), failures.size() + 1);
}

// While a dense page is parsed it holds the whole parse budget (a page at the size cap takes it
// whole; here the test holds it). Another expansion of the built-in provider waits for parse
// memory only within the scrape's time limit and then answers the engine's shelf, leaving no
// request behind in the budget; once the memory is back, pages are scraped again.
TEST_F(ShelfExpansion, APageWhoseParseMemoryDoesNotComeInTimeFallsBackToTheEngine) {
  site.route("/category/hindi-dub/page/2/", rh::test::respond(200, category_page("Scraped", 10)));
  auto& budget = HtmlParseBudget::shared();
  std::optional<HtmlParseBudget::Grant> dense = budget.take(budget.capacity());
  auto expansion = boost::asio::co_spawn(
      runtime.io(), expand_shelf(*registry, site.url(""), std::string("AnimeDekhoProvider"), "Hindi", 2),
      boost::asio::use_future);
  // Far past the scrape's limit (before the bound, the expansion waited here until the memory
  // came back, and then answered the scraped page).
  const bool answered = expansion.wait_for(6 * kScrapeTimeout) == std::future_status::ready;
  dense.reset();
  EXPECT_TRUE(answered) << "the expansion waited for parse memory past the scrape's limit";
  const ShelfPage page = expansion.get();
  ASSERT_EQ(page.list.list.size(), 4u);
  EXPECT_EQ(page.list.list[0].name, "Engine Hindi p2 1");
  EXPECT_EQ(page.current_page, 2);
  EXPECT_EQ(category_requests().size(), 1u);  // fetched, then given up
  EXPECT_EQ(budget.waiting(), 0u);
  EXPECT_EQ(budget.granted(), 0u);

  const ShelfPage again = expand(std::string("AnimeDekhoProvider"), "Hindi", 2);
  ASSERT_EQ(again.list.list.size(), 10u);
  EXPECT_EQ(again.list.list[0].name, "Scraped 1");
  EXPECT_EQ(category_requests().size(), 2u);
}

TEST_F(ShelfExpansion, OtherProvidersAlwaysUseTheEngine) {
  install_package("other", scraper_manifest("Other Site", site.url(""), {{"Latest", "/shelf/latest"}}));
  run(registry->engine().reload_extensions());
  site.route("/category/latest/page/2/", rh::test::respond(200, category_page("Scraped", 3)));
  const ShelfPage page = expand(std::string("other site"), "Latest", 2);
  ASSERT_EQ(page.list.list.size(), 4u);
  EXPECT_EQ(page.list.list[0].name, "Engine Latest p2 1");
  EXPECT_TRUE(category_requests().empty());
}

}  // namespace
}  // namespace rh::catalogue::test
