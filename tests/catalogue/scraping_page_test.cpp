// The built-in provider's category pages: slugs, addresses, reading items, and the fetch
// against a loopback stand-in of the site.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/html_document.hpp"
#include "catalogue/html_parse_budget.hpp"
#include "catalogue/scraping_provider.hpp"
#include "core/http_client.hpp"
#include "core/json/json.hpp"
#include "support/http_test_server.hpp"

namespace rh::catalogue {
namespace {

TEST(ScrapingSlug, ShelfNamesMapToCategorySlugs) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Anime", "anime"},       {" Hindi ", "hindi-dub"}, {"HINDI DUB", "hindi-dub"}, {"Tamil", "tamil"},
      {"telugu", "telugu"},     {"Action", "action"},     {"Cartoon", "cartoon"},     {"Fantasy", "fantasy"},
      {"Shounen", "shounen"},   {"CrunchyRoll", "crunchyroll"},
      {"Romance", "romance"},   {"\u00a0Sci Fi\t", "sci fi"},  // Unicode white space trimmed
      {"\u00c9T\u00c9", "\u00e9t\u00e9"},                          // full Unicode lower-casing
      {"Hindi  Dub", "hindi  dub"},
  };
  for (const auto& [name, slug] : cases) EXPECT_EQ(category_slug(name), slug) << name;
}

TEST(ScrapingSlug, TheSlugIsOnePercentEncodedPathSegment) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"hindi-dub", "https://site.test/category/hindi-dub/page/2/"},
      {"romance", "https://site.test/category/romance/page/2/"},
      {"sci fi", "https://site.test/category/sci%20fi/page/2/"},
      {"../../admin", "https://site.test/category/..%2F..%2Fadmin/page/2/"},
      {"a/b?c#d", "https://site.test/category/a%2Fb%3Fc%23d/page/2/"},
      {"\u00e9t\u00e9", "https://site.test/category/%C3%A9t%C3%A9/page/2/"},
  };
  for (const auto& [slug, address] : cases) EXPECT_EQ(category_page_url("https://site.test", slug, 2), address);
  EXPECT_EQ(category_page_url("https://site.test", "romance", 3), "https://site.test/category/romance/page/3/");
}

TEST(ScrapingProviderName, BuiltinProviderNamesIgnoreAsciiCase) {
  for (const char* yes : {"AnimeDekhoProvider", "animedekhoprovider", "ANIME DEKHO", "Anime Dekho"})
    EXPECT_TRUE(is_builtin_provider(yes)) << yes;
  for (const char* no : {"AnimeDekho", "Anime  Dekho", "Anime Dekho ", "", "Other"})
    EXPECT_FALSE(is_builtin_provider(no)) << no;
}

std::string article(const std::string& inner) { return "<article class=\"post\">" + inner + "</article>"; }

// One item with a title and link plus `extra`.
std::string item(const std::string& title, const std::string& extra, const std::string& href = "/series-hindi/t/") {
  return article("<h2 class=\"entry-title\">" + title + "</h2><a href=\"" + href + "\">go</a>" + extra);
}

std::vector<SearchResponse> read_one(const std::string& inner) {
  return read_category_page("<!doctype html><body>" + inner + "</body>");
}

TEST(ScrapingPage, ItemsWithoutTitleOrLinkAreSkippedAndOrderIsKept) {
  const auto items = read_one(item("First", "") + article("<h2 class=entry-title> \n\t</h2><a href=/x>x</a>") +
                              article("<h2 class=entry-title>No link</h2><a>x</a>") +
                              article("<h2 class=entry-title>Blank link</h2><a href='  '>x</a>") +
                              "<ul data-results><li><article><h3 class=entry-title> Second </h3>"
                              "<header><a href=' /movie-hindi/m/ '>m</a></header></article></li></ul>");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, "First");
  EXPECT_EQ(items[0].tv_type, TvType::Anime);
  EXPECT_EQ(items[1].name, "Second");
  EXPECT_EQ(items[1].tv_type, TvType::Movie);
  EXPECT_EQ(items[1].url, R"j({"mediaType":null,"poster":"","url":"/movie-hindi/m/"})j");
  EXPECT_EQ(items[1].api_name, "Anime Dekho");
  EXPECT_FALSE(items[1].poster_url);
}

// Items nested in one another (1,000 deep: each article holds the next) are each read with
// their own title, link and year, the first in document order inside each; the innermost item
// has no year, so each outer item's year is its own.
TEST(ScrapingPage, NestedItemsAreEachReadFromTheirOwnFirstMatches) {
  constexpr int kItems = 1000;
  std::string page = "<!doctype html><body><ul data-results><li>";
  for (int i = 0; i < kItems; ++i) {
    page += "<article><h2 class=entry-title>T" + std::to_string(i) + "</h2><a href=/series-hindi/" +
            std::to_string(i) + "/>go</a>";
    if (i + 1 < kItems) page += "<span class=year>" + std::to_string(2000 + i) + "</span>";
  }
  for (int i = 0; i < kItems; ++i) page += "</article>";
  page += "</li></ul></body>";
  const auto items = read_category_page(page);
  ASSERT_EQ(items.size(), static_cast<std::size_t>(kItems));
  for (int i = 0; i < kItems; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].name, "T" + std::to_string(i));
    EXPECT_NE(items[i].url.find("/series-hindi/" + std::to_string(i) + "/"), std::string::npos);
    if (i + 1 < kItems) {
      EXPECT_EQ(items[i].year, 2000 + i);
    }
  }
  EXPECT_FALSE(items.back().year);
}

// Markup nested past what the reader takes is a failed scrape, not an hour of parsing.
TEST(ScrapingPage, MarkupTooDeepToReadIsRefused) {
  std::string page;
  for (int i = 0; i < 20'000; ++i) page += "<div>";
  EXPECT_THROW(read_category_page(page + item("Deep", "")), HtmlError);
}

// A category page as the site serves it: a head with minified inline scripts whose "<"
// comparisons are followed by letters, a style block, comments, SVG icons in the header and in
// every item, and sixty items. Every item is read, in order.
TEST(ScrapingPage, RealWorldShapedPageGivesAllItsItems) {
  std::string page = R"(<!DOCTYPE html>
<html lang="en-US"><head><meta charset="UTF-8"><title>Hindi Dub &#8211; Page 2 of 40</title>
<script>!function(e,t){for(var n=0;n<t.length;n++){var r=t[n];if(r.a<e&&e<r.b)return r}}(1,[]);</script>
<script type="text/javascript">window._wpemojiSettings={"baseUrl":"x"};!function(i,n){var o,s,e;function c(e){try{var t={supportTests:e,timestamp:(new Date).valueOf()};sessionStorage.setItem(o,JSON.stringify(t))}catch(e){}}for(s=0;s<n.length;s++)i<n[s]&&c(n[s])}(window,document);</script>
<style id="main-css">.post>a{color:red}ul[data-results]>li{display:inline-block}/* <div> */</style>
<!-- Global site tag <script> left as a comment -->
</head><body class="archive category">
<header class="site-header"><svg class="icon"><use xlink:href="#logo"></use></svg>
<nav><a href="/">Home</a><a href="/category/anime/">Anime</a></nav></header>
<main><ul data-results class="post-lst">)";
  for (int i = 0; i < 60; ++i) {
    const std::string n = std::to_string(i);
    const std::string href = i % 7 == 0 ? "/movie-hindi/m" + n + "/" : "/series-hindi/s" + n + "/";
    page += "<li><article class=\"post dfx fcl movies\"><header class=\"entry-header\"><h2 class=\"entry-title\">Title " +
            n + " &amp; Co</h2><div class=\"entry-meta\"><span class=\"year\">" + std::to_string(2000 + i) +
            "</span><span class=\"rating\"><svg viewBox=\"0 0 24 24\"><path d=\"M12 2l3 7h7l-6 4 2 7-6-4-6 4 2-7-6-4h7z\"/>"
            "</svg><span>" + std::to_string(i % 10) + ".5</span></span></div></header>"
            "<div class=\"post-thumbnail\"><figure><img loading=\"lazy\" src=\"/img/" + n +
            ".jpg\" alt=\"Title\"></figure><span class=\"quality\">Hindi Dub</span></div>"
            "<script>if(a<b&&b<c){x()}</script><!-- item " + n + " -->"
            "<a href=\"" + href + "\" class=\"lnk-blk\"></a></article></li>\n";
  }
  page += R"(</ul></main><footer><script>for(var i=0;i<document.links.length;i++){}</script></footer></body></html>)";
  const auto items = read_category_page(page);
  ASSERT_EQ(items.size(), 60u);
  for (int i = 0; i < 60; ++i) {
    SCOPED_TRACE(i);
    const std::string n = std::to_string(i);
    EXPECT_EQ(items[i].name, "Title " + n + " & Co");
    EXPECT_EQ(items[i].tv_type, i % 7 == 0 ? TvType::Movie : TvType::Anime);
    EXPECT_EQ(items[i].poster_url, "/img/" + n + ".jpg");
    EXPECT_EQ(items[i].year, 2000 + i);
    EXPECT_EQ(items[i].score, i % 10 + 0.5);
    EXPECT_EQ(items[i].dub_status, DubStatus::Dubbed);
  }
}

// Items that share or hold one another's text would multiply it with their number: such a page
// is refused instead of read into a list many times its size.
TEST(ScrapingPage, ItemsThatWouldMultiplySharedTextAreRefused) {
  auto repeated = [](const std::string& unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
  };
  const std::string kilobyte(1024, 'x');
  const std::vector<std::pair<const char*, std::string>> pages = {
      {"one title element for every item",
       repeated("<article class=post>", 1000) + "<h2 class=entry-title>" + kilobyte + "</h2><a href=/x>x</a>"},
      {"one link for every item",
       repeated("<article class=post><h2 class=entry-title>T</h2>", 1000) + "<a href='/" + kilobyte + "'>x</a>"},
      {"one poster for every item",
       repeated("<article class=post><h2 class=entry-title>T</h2><a href=/x>x</a>", 1000) + "<figure><img src='/" +
           kilobyte + "'></figure>"},
      {"titles that hold the next item",
       repeated("<article class=post><a href=/x>x</a><h2 class=entry-title>Title text", 500)},
      {"titles that hold the next item's many empty elements",
       repeated("<article class=post><a href=/x>x</a><h2 class=entry-title>" + repeated("<i></i>", 20), 500)},
  };
  for (const auto& [label, page] : pages) {
    try {
      const auto items = read_category_page("<body>" + page);
      ADD_FAILURE() << label << ": read " << items.size() << " items";
    } catch (const HtmlError& e) {
      EXPECT_NE(std::string(e.what()).find("items would hold more"), std::string::npos) << label << ": " << e.what();
    }
  }
}

// Dense ordinary markup costs gumbo up to about 115 bytes of tree for each byte: a category
// page of 2,000 items whose summaries are made of it is read whole, at the page's size cap for
// the densest (unclosed links) and at 512 KiB for the others (HtmlLimits.DenseShallowMarkupIs-
// ReadUpToThePageCap holds each shape to the bound for each byte of a page at the cap).
TEST(ScrapingPage, DenseOrdinaryPagesGiveTheirItems) {
  constexpr int kItems = 2000;
  const std::vector<std::pair<std::string, std::size_t>> summaries = {
      {"<a>x", kCategoryPageCap - (std::size_t{512} << 10)},
      {"<br>", std::size_t{512} << 10},
      {"<p>xy</p>", std::size_t{512} << 10},
      {"<b><p>x</b>", std::size_t{512} << 10},
  };
  for (const auto& [unit, bytes] : summaries) {
    SCOPED_TRACE(unit + " in " + std::to_string(bytes) + " bytes");
    const std::size_t per_item = bytes / kItems / unit.size();
    std::string summary;
    for (std::size_t i = 0; i < per_item; ++i) summary += unit;
    std::string page = "<!doctype html><body><ul data-results>";
    for (int i = 0; i < kItems; ++i)
      page += "<li>" + item("Title " + std::to_string(i), "<div class=summary>" + summary + "</div>") + "</li>";
    page += "</ul></body>";
    ASSERT_GE(page.size(), bytes);
    ASSERT_LE(page.size(), kCategoryPageCap);
    const auto items = read_category_page(page);
    ASSERT_EQ(items.size(), static_cast<std::size_t>(kItems));
    EXPECT_EQ(items.front().name, "Title 0");
    EXPECT_EQ(items.back().name, "Title " + std::to_string(kItems - 1));
  }
}

// Items nested in runs that share one title and link cost thirty bytes of markup each: at the
// size cap such a page would make hundreds of thousands of records, many times the page. The
// records count against the items' budget, so the page is refused; a hundred of them are read.
TEST(ScrapingPage, TinyItemsAreBoundedByTheItemsBudget) {
  auto page_of = [](int run_length, std::size_t bytes) {
    std::string run;
    for (int i = 0; i < run_length; ++i) run += "<article class=post>";
    run += "<h2 class=entry-title>T</h2><a href=/x>x</a>";
    for (int i = 0; i < run_length; ++i) run += "</article>";
    std::string page = "<body>";
    while (page.size() + run.size() <= bytes) page += run;
    return page;
  };
  EXPECT_EQ(read_category_page(page_of(100, 4'000)).size(), 100u);
  try {
    const auto items = read_category_page(page_of(1000, kCategoryPageCap));
    ADD_FAILURE() << "read " << items.size() << " items";
  } catch (const HtmlError& e) {
    EXPECT_NE(std::string(e.what()).find("items would hold more"), std::string::npos) << e.what();
  }
}

TEST(ScrapingPage, TitleTextIsTheWholeTextOfTheElement) {
  const auto items = read_one(item(" Naruto <span>Shippuden</span>\n<!-- x -->", ""));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "Naruto Shippuden");
}

TEST(ScrapingPage, PosterComesFromTheFirstAttributePresent) {
  struct Case {
    std::string extra;
    std::optional<std::string> poster;
  };
  const std::vector<Case> cases = {
      {"<figure><img src=' /a.jpg ' data-src=/b.jpg></figure>", "/a.jpg"},
      {"<img data-lazy-src=/c.jpg>", std::nullopt},  // img[src] needs src; no figure: no element
      {"<figure><img data-lazy-src=/c.jpg></figure>", "/c.jpg"},
      {"<figure><img data-src=/b.jpg data-lazy-src=/c.jpg></figure>", "/b.jpg"},
      {"<figure><img></figure>", std::nullopt},
      {"<figure><img src=''></figure>", ""},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto items = read_one(item("T", c.extra));
    ASSERT_EQ(items.size(), 1u) << c.extra;
    EXPECT_EQ(items[0].poster_url, c.poster) << c.extra;
    const auto url = json::parse_loose(items[0].url);
    EXPECT_EQ(url["poster"], c.poster.value_or("")) << c.extra;
  }
}

TEST(ScrapingPage, YearRatingAndQualityAreReadStrictly) {
  struct Case {
    std::string extra;
    std::optional<std::int32_t> year;
    std::optional<double> score;
    std::optional<std::string> quality;
    std::optional<DubStatus> dub;
  };
  const std::vector<Case> cases = {
      {"<span class=year> 2023 </span>", 2023, {}, {}, {}},
      {"<span class=year>2023-24</span>", {}, {}, {}, {}},
      {"<span class=year>+7</span>", 7, {}, {}, {}},
      {"<span class=year>-2147483648</span>", std::numeric_limits<std::int32_t>::min(), {}, {}, {}},
      {"<span class=year>2147483648</span>", {}, {}, {}, {}},
      {"<span class=year></span>", {}, {}, {}, {}},
      {"<span class=rating><span>8.5</span></span>", {}, 8.5, {}, {}},
      {"<span class=rating><span>8.5/10</span></span>", {}, {}, {}, {}},
      {"<span class=rating><span>.5</span></span>", {}, 0.5, {}, {}},
      {"<span class=rating><span>7.</span></span>", {}, 7.0, {}, {}},
      {"<span class=rating><span>-1e2</span></span>", {}, -100.0, {}, {}},
      {"<span class=rating><span>1e999</span></span>", {}, std::numeric_limits<double>::infinity(), {}, {}},
      {"<span class=rating><span>1e</span></span>", {}, {}, {}, {}},
      {"<span class=rating><span>0x10</span></span>", {}, {}, {}, {}},
      {"<span class=rating>8.5</span>", {}, {}, {}, {}},  // the number sits in an inner span
      {"<span class=quality>Hindi Dub</span>", {}, {}, "Hindi Dub", DubStatus::Dubbed},
      {"<span class=quality>Sub | Dub</span>", {}, {}, "Sub | Dub", DubStatus::Dubbed},
      {"<span class=quality>ENG SUB</span>", {}, {}, "ENG SUB", DubStatus::Subbed},
      {"<span class=quality>HD</span>", {}, {}, "HD", {}},
      {"<span class=quality> </span>", {}, {}, "", {}},
  };
  for (const auto& c : cases) {
    const auto items = read_one(item("T", c.extra));
    ASSERT_EQ(items.size(), 1u) << c.extra;
    EXPECT_EQ(items[0].year, c.year) << c.extra;
    EXPECT_EQ(items[0].score, c.score) << c.extra;
    EXPECT_EQ(items[0].quality, c.quality) << c.extra;
    EXPECT_EQ(items[0].dub_status, c.dub) << c.extra;
  }
  // Non-finite ratings are accepted, and written as null like every non-finite float.
  const auto nan_item = read_one(item("T", "<span class=rating><span>NaN</span></span>"));
  ASSERT_TRUE(nan_item[0].score);
  EXPECT_TRUE(std::isnan(*nan_item[0].score));
  EXPECT_NE(json::dump(json::to_value(nan_item[0])).find("\"score\":null"), std::string::npos);
}

TEST(ScrapingPage, ItemUrlIsEscapedJson) {
  const auto items = read_one(item("T", "<figure><img src='/p\"q.jpg'></figure>", "/series-hindi/a\\b/"));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].url, R"j({"mediaType":null,"poster":"/p\"q.jpg","url":"/series-hindi/a\\b/"})j");
}

class ScrapeFetch : public ::testing::Test {
 protected:
  template <class T>
  T run(Task<T> task) {
    return runtime.block_on(std::move(task));
  }
  Runtime runtime{2, 2};
  test::HttpTestServer site;
};

TEST_F(ScrapeFetch, FetchesTheCategoryPageWithTheBrowserUserAgent) {
  site.route("/category/hindi-dub/page/2/", test::respond(200, "<body>" + item("One", "") + "</body>"));
  const auto items = run(scrape_category_page(runtime, site.url(""), " Hindi ", 2));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "One");
  const auto requests = site.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("User-Agent"), std::string(kScrapeUserAgent));
}

TEST_F(ScrapeFetch, StatusOutside2xxGivesNoItemsAndFailuresThrow) {
  site.route("/category/romance/page/3/", test::respond(404, "<body>" + item("Hidden", "") + "</body>"));
  EXPECT_TRUE(run(scrape_category_page(runtime, site.url(""), "Romance", 3)).empty());

  // A page over the cap fails the scrape (the engine then answers).
  site.route("/category/anime/page/2/", test::generated(kCategoryPageCap + 1));
  EXPECT_THROW(run(scrape_category_page(runtime, site.url(""), "anime", 2)), Error);

  EXPECT_THROW(run(scrape_category_page(runtime, "not a url", "anime", 2)), Error);
}

// A scrape whose page must wait for parse memory waits in its task, not on the blocking pool:
// the pool's one thread goes on with other work, and the page is read once memory is back.
TEST(ScrapeTurns, AScrapeWaitingForParseMemoryHoldsNoBlockingThread) {
  Runtime runtime{2, 1};
  test::HttpTestServer site;
  site.route("/category/anime/page/2/", test::respond(200, "<body>" + item("Waited", "") + "</body>"));
  auto& budget = HtmlParseBudget::shared();
  std::optional<HtmlParseBudget::Grant> everything = budget.take(budget.capacity());
  // A time limit far past the test's own waits: here the wait must end with the grant.
  auto scrape = asio::co_spawn(runtime.io(), scrape_category_page(runtime, site.url(""), "anime", 2, std::chrono::minutes(10)),
                               asio::use_future);
  for (int i = 0; i < 6000 && budget.waiting() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(budget.waiting(), 1u);
  auto other = asio::co_spawn(runtime.io(), run_blocking(runtime, [] { return 7; }), asio::use_future);
  ASSERT_EQ(other.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(other.get(), 7);
  everything.reset();
  ASSERT_EQ(scrape.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const auto items = scrape.get();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "Waited");
}

}  // namespace
}  // namespace rh::catalogue
