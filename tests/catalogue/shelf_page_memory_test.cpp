// What dense category pages leave behind in the whole program (headless bridge mode): the
// memory of each page's parse, and the page's body itself, go back to the system when the page
// has been read (or refused), whichever thread received or parsed it.

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue/scraping_provider.hpp"
#include "support/http_test_server.hpp"
#include "support/shell_bridge_process.hpp"

namespace rh::catalogue::test {
namespace {

using namespace std::chrono_literals;

// The resident memory of process `pid`, in MiB.
long resident_mib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6)) >> 10;
  ADD_FAILURE() << "no VmRSS for process " << pid;
  return 0;
}

// The bridge's request for page `page` of the Anime Dekho site's "Anime" shelf.
rh::test::HttpRequest expand_request(int page) {
  rh::test::HttpRequest request;
  request.method = "POST";
  request.target = "/invoke/expand_shelf";
  request.headers = {{"X-Bridge-Token", rh::test::kBridgeTestToken}, {"Content-Type", "application/json"}};
  request.body = nlohmann::json{{"provider", "AnimeDekhoProvider"}, {"shelfName", "Anime"}, {"page", page}}.dump();
  return request;
}

// A category page just under the size cap: one item, then "<a>x" over and over, the densest
// shallow markup (a node and a parse error record every few bytes: about 900 MiB of parse
// memory).
std::string dense_page(int page) {
  std::string html = "<!doctype html><body><article class=post><h2 class=entry-title>Dense " +
                     std::to_string(page) + "</h2><a href=/series-hindi/dense/>go</a></article>";
  const std::size_t repeats = (kCategoryPageCap - html.size()) / 4;
  html.reserve(html.size() + repeats * 4);
  for (std::size_t i = 0; i < repeats; ++i) html += "<a>x";
  return html;
}

// Dense pages expanded one after another: each parse runs on whichever thread of the blocking
// pool is free, and one that kept what it freed would leave about 1 GB on each thread that
// parsed a page. Measured from after a first page, so that what the program sets up once is
// not counted. (With AddressSanitizer in the program, its allocator keeps freed blocks in
// quarantine, and resident memory says nothing of the parse.)
TEST(ShelfPageMemory, DensePagesParsedOneAfterAnotherGiveTheirMemoryBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "resident memory is the sanitizer allocator's";
#endif
  constexpr int kFirst = 2;
  constexpr int kLast = 5;  // a page to warm up, then three
  rh::test::HttpTestServer site;
  for (int page = kFirst; page <= kLast; ++page)
    site.route("/category/anime/page/" + std::to_string(page) + "/", rh::test::respond(200, dense_page(page)));
  rh::test::BridgeProcess program({rh::test::program_binary(), "--bridge"},
                                  {{"REELHARBOUR_ANIME_DEKHO_URL", site.url("")}});
  const pid_t pid = program.child().pid();
  const long before = resident_mib(pid);

  auto expand = [&](int page) {
    // A dense page takes seconds to parse in a debug build, more on a busy machine.
    const auto reply = rh::test::http_send(program.port(), expand_request(page), 300s);
    ASSERT_EQ(reply.status, 200);
    const auto answer = nlohmann::json::parse(reply.body);
    ASSERT_EQ(answer["ok"], true) << reply.body;
    // The page was parsed and read, not refused: its one item came back.
    ASSERT_EQ(answer["value"]["list"]["list"].size(), 1u) << reply.body.substr(0, 500);
    EXPECT_EQ(answer["value"]["list"]["list"][0]["name"], "Dense " + std::to_string(page));
  };

  expand(kFirst);
  if (HasFatalFailure()) return;
  const long start = resident_mib(pid);
  long most = start;
  for (int page = kFirst + 1; page <= kLast; ++page) {
    expand(page);
    if (HasFatalFailure()) return;
    const long now = resident_mib(pid);
    most = std::max(most, now);
    RecordProperty("rss_mib_after_page_" + std::to_string(page), static_cast<int>(now));
    // Stops at the first page over the bound: memory kept would only pile up further.
    ASSERT_LT(now - start, 300) << "page " << page << ": " << before << " MiB before the first page, " << start
                                << " after it, " << now << " now";
  }
  RecordProperty("rss_mib_before", static_cast<int>(before));
  RecordProperty("rss_mib_start", static_cast<int>(start));
  RecordProperty("rss_mib_most", static_cast<int>(most));
}

// `page` sent chunked, as sites mostly send their pages: the client learns its length only at
// the end, so the body grows as it arrives.
rh::test::Handler chunked(std::shared_ptr<const std::string> page) {
  return [page](rh::test::Exchange& ex) -> boost::asio::awaitable<void> {
    rh::test::ServerHeaders headers{{"Content-Type", "text/html"}};  // (g++ 12 rejects braced lists in co_await)
    co_await ex.start(200, std::move(headers), std::nullopt);
    const std::size_t kPiece = 64 * 1024;
    for (std::size_t sent = 0; sent < page->size(); sent += kPiece)
      co_await ex.write(std::string_view(*page).substr(sent, kPiece));
    co_await ex.finish();
  };
}

// Storms of shelf expansions: 64 at once, of category pages near the size cap (a few dense,
// the rest just over the cap and never parsed), again and again. Each scrape receives its
// page on a transfer thread of its own; bodies kept by the malloc heaps of those threads would
// leave hundreds of MiB behind after the first storm, and more after the next. Measured from the program's start: what a storm sets up once
// (threads of the blocking pool, malloc's arenas and their small blocks) is a few tens of MiB.
TEST(ShelfPageMemory, StormsOfLargePagesGiveTheirBodiesBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "resident memory is the sanitizer allocator's";
#endif
  constexpr int kStorms = 3;
  constexpr int kAtOnce = 64;
  constexpr int kDenseEvery = 16;  // four dense pages in each storm
  rh::test::HttpTestServer site;
  auto over_cap = std::make_shared<const std::string>(kCategoryPageCap + 64 * 1024, 'x');
  for (int n = 0; n < kStorms * kAtOnce; ++n) {
    const int page = n + 2;
    auto body = n % kDenseEvery == 0 ? std::make_shared<const std::string>(dense_page(page)) : over_cap;
    site.route("/category/anime/page/" + std::to_string(page) + "/", chunked(std::move(body)));
  }
  rh::test::BridgeProcess program({rh::test::program_binary(), "--bridge"},
                                  {{"REELHARBOUR_ANIME_DEKHO_URL", site.url("")}});
  const pid_t pid = program.child().pid();
  const long before = resident_mib(pid);

  auto storm = [&](int storm_index) {
    std::vector<std::future<rh::test::HttpReply>> replies;
    for (int i = 0; i < kAtOnce; ++i) {
      const rh::test::HttpRequest request = expand_request(storm_index * kAtOnce + i + 2);
      // Dense pages wait for each other's parse memory; a busy machine makes it longer still.
      replies.push_back(std::async(std::launch::async, [&program, request] {
        return rh::test::http_send(program.port(), request, 300s);
      }));
    }
    // Each expansion is answered: by the page's item, or, for a page over the cap or one
    // whose turn to be parsed came too late, by the provider's own main page (none here).
    int parsed = 0;
    for (auto& pending : replies) {
      const auto reply = pending.get();
      EXPECT_EQ(reply.status, 200);
      const auto answer = nlohmann::json::parse(reply.body, nullptr, false);
      if (answer.is_object() && answer.value("ok", false) && answer["value"]["list"]["list"].size() == 1) ++parsed;
    }
    RecordProperty("dense_pages_read_in_storm_" + std::to_string(storm_index + 1), parsed);
  };

  long most = before;
  for (int s = 0; s < kStorms; ++s) {
    storm(s);
    const long now = resident_mib(pid);
    most = std::max(most, now);
    RecordProperty("rss_mib_after_storm_" + std::to_string(s + 1), static_cast<int>(now));
    EXPECT_LT(now - before, 200) << "storm " << s + 1 << ": " << before << " MiB before the first storm, " << now
                                 << " now";
  }
  RecordProperty("rss_mib_before", static_cast<int>(before));
  RecordProperty("rss_mib_most", static_cast<int>(most));
}

// How many held pages have sent their first bytes, and how many holds have ended.
struct Holds {
  std::atomic<int> sent{0};
  std::atomic<int> ended{0};
};

// A page that announces `announced` bytes, sends the first 2 KiB of them, then holds the
// connection for 8 s (within the scrape's time limit) and drops it.
rh::test::Handler held_page(std::uint64_t announced, std::shared_ptr<Holds> holds) {
  return [announced, holds](rh::test::Exchange& ex) -> boost::asio::awaitable<void> {
    rh::test::ServerHeaders headers{{"Content-Type", "text/html"}};  // (g++ 12 rejects braced lists in co_await)
    co_await ex.start(200, std::move(headers), announced);
    std::string first = "<!doctype html><body>";
    first.resize(2048, 'x');
    co_await ex.write(first);
    ++holds->sent;
    boost::asio::steady_timer hold(ex.executor(), 8s);
    co_await hold.async_wait(boost::asio::use_awaitable);
    ++holds->ended;
    ex.drop();
  };
}

// 64 expansions at once of pages that announce 4 GB (a quarter exactly the cap), send 2 KiB
// and hold the connection: while they are held the program holds what came, not the announced
// length up to the cap (512 MiB for the 64 if each page's room were resident before its bytes
// came). Every call ends with a clean answer once its page breaks off.
TEST(ShelfPageMemory, PagesThatAnnounceMoreThanTheySendCostOnlyWhatCame) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "resident memory is the sanitizer allocator's";
#endif
  constexpr int kAtOnce = 64;
  constexpr int kAtCapEvery = 4;
  auto holds = std::make_shared<Holds>();
  rh::test::HttpTestServer site;
  for (int n = 0; n < kAtOnce; ++n) {
    const std::uint64_t announced = n % kAtCapEvery == 0 ? kCategoryPageCap : std::uint64_t{4'000'000'000};
    site.route("/category/anime/page/" + std::to_string(n + 2) + "/", held_page(announced, holds));
  }
  rh::test::BridgeProcess program({rh::test::program_binary(), "--bridge"},
                                  {{"REELHARBOUR_ANIME_DEKHO_URL", site.url("")}});
  const pid_t pid = program.child().pid();
  const long before = resident_mib(pid);

  std::vector<std::future<rh::test::HttpReply>> replies;
  for (int n = 0; n < kAtOnce; ++n) {
    const rh::test::HttpRequest request = expand_request(n + 2);
    replies.push_back(std::async(std::launch::async, [&program, request] {
      return rh::test::http_send(program.port(), request, 300s);
    }));
  }

  // Every page has sent its first bytes: from here until the first hold ends, all 64 are held.
  const auto bound = std::chrono::steady_clock::now() + 120s;
  while (holds->sent < kAtOnce && std::chrono::steady_clock::now() < bound) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(holds->sent, kAtOnce) << "not every page reached the site";
  long most = resident_mib(pid);
  const int ended_at_first_sample = holds->ended;
  while (holds->ended == 0 && std::chrono::steady_clock::now() < bound) {
    std::this_thread::sleep_for(50ms);
    most = std::max(most, resident_mib(pid));
  }
  RecordProperty("rss_mib_before", static_cast<int>(before));
  RecordProperty("rss_mib_most_while_held", static_cast<int>(most));
  EXPECT_LT(most - before, 100) << before << " MiB before the expansions, " << most << " at most while held ("
                                << ended_at_first_sample << " holds had ended at the first sample)";

  // A page that breaks off is a failed scrape: the call answers with the provider's own
  // shelf, empty here.
  for (auto& pending : replies) {
    const auto reply = pending.get();
    EXPECT_EQ(reply.status, 200);
    const auto answer = nlohmann::json::parse(reply.body, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << reply.body.substr(0, 500);
    ASSERT_EQ(answer["ok"], true) << reply.body.substr(0, 500);
    EXPECT_EQ(answer["value"]["list"]["name"], "Anime") << reply.body.substr(0, 500);
    EXPECT_TRUE(answer["value"]["list"]["list"].empty()) << reply.body.substr(0, 500);
  }
}

}  // namespace
}  // namespace rh::catalogue::test
