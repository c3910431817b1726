// What dense category pages leave behind in the whole program (headless bridge mode): the
// memory of each page's parse goes back to the system when the page has been read, whichever
// thread of the blocking pool parsed it.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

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
    rh::test::HttpRequest request;
    request.method = "POST";
    request.target = "/invoke/expand_shelf";
    request.headers = {{"X-Bridge-Token", rh::test::kBridgeTestToken}, {"Content-Type", "application/json"}};
    request.body = nlohmann::json{{"provider", "AnimeDekhoProvider"}, {"shelfName", "Anime"}, {"page", page}}.dump();
    // A dense page takes seconds to parse in a debug build, more on a busy machine.
    const auto reply = rh::test::http_send(program.port(), request, 300s);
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

}  // namespace
}  // namespace rh::catalogue::test
