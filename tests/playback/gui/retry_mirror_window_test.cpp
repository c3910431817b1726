// "Retry Mirror 1" in the real window (Xvfb) when the first mirror is silent: the sample series'
// first episode lists two mirrors, a host that accepts and never answers, then one that refuses
// until the first has been asked again (so the first pass ends on the error card) and then
// serves a playable video. After the retry the silent mirror is given up when the bound for its
// first frame runs out, as on the first pass, and the second one plays.
//
// The page script (window_script) reports what it saw; every wait has a bound.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "sample_series.hpp"
#include "support/window_script.hpp"
#include "support/xvfb_window.hpp"

namespace rh::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScenario = R"JS(
const shown = (e) => e.getClientRects().length > 0;
const find = (selector, text) => {
  const hits = [...document.querySelectorAll(selector)].filter((e) => shown(e) && e.textContent.includes(text));
  hits.sort((a, b) => a.textContent.length - b.textContent.length);
  return hits[0];
};
const readyLoads = () => (events['player://video-ready'] || []).filter((p) => p && p.ready).length;

start(async (report) => {
  // The board lists the sample provider's shelves once the engine knows it: the page loads again then.
  if (!sessionStorage.getItem('engine-seen')) {
    await until('the engine listing the sample provider', async () => {
      const reply = await post('get_available_extensions', {});
      return reply.ok && reply.value.some((e) => e.name === 'Sample Site');
    }, 240000);
    sessionStorage.setItem('engine-seen', '1');
    location.reload();
    await new Promise(() => {});
  }
  (await until('the card of the series', () => find('[role=button]', 'Moonlit Harbour'))).click();
  (await until('the play action', () => {
    const b = find('button', 'Play S1:E1');
    return b && !b.disabled && b;
  })).click();

  // The first pass: the silent mirror is given up on the clock, the second refuses.
  const card = await until('the error card', () => document.querySelector('.rh-player-fatal'), 180000);
  report.firstReason = card.querySelector('.rh-player-fatal__reason')?.textContent ?? null;

  // The first pass's notice goes before the retry, so that any notice seen afterwards is the retry's.
  await until('the first notice gone', () => !document.querySelector('.rh-player-notice'), 30000);
  const readyBefore = readyLoads();
  const errorsBefore = (events['player://error'] || []).length;
  const retriedAt = Date.now();
  (await until('the retry button', () => find('button', 'Retry Mirror 1'))).click();
  report.notices = [];
  let played = false;
  while (!played && Date.now() < retriedAt + 120000) {
    const notice = document.querySelector('.rh-player-notice')?.textContent;
    if (notice && !report.notices.includes(notice)) {
      report.notices.push(notice);
      report.switchedAfterMs ??= Date.now() - retriedAt;
    }
    played = readyLoads() > readyBefore;
    if ((events['player://error'] || []).length > errorsBefore && report.errorAfterMs === undefined) report.errorAfterMs = Date.now() - retriedAt;
    await sleep(100);
  }
  report.played = played;
  report.uncovered = !!(await until('the picture uncovered', () => document.querySelector('[data-solid="false"]'), 30000).catch(() => null));
  report.errorCard = !!document.querySelector('.rh-player-fatal');
});
)JS";

constexpr const char* kEpisodePage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>The Keeper</title></head>
<body>
<video>
  <source src="/quiet/episode.ts" data-quality="1080p" data-label="Quiet">
  <source src="/late/episode.ts" data-quality="720p" data-label="Late">
</video>
</body></html>
)HTML";

TEST(RetryMirrorWindow, ASilentFirstMirrorGivesWayToTheNextAfterTheBound) {
  TempDir home;
  auto site = serve_sample_series(home);
  const fs::path clip = fs::path(home.path()) / "late.ts";
  make_test_video(clip, 20);
  std::ifstream in(clip, std::ios::binary);
  const std::string video{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  for (const char* page : {"/watch/moonlit-harbour/1", "/watch/moonlit-harbour/1.html"})
    site->route(page, respond(200, kEpisodePage, {{"Content-Type", "text/html; charset=utf-8"}}));
  auto quiet_asked = std::make_shared<std::atomic<int>>(0);
  site->route("/quiet/episode.ts", [quiet_asked](Exchange& ex) -> boost::asio::awaitable<void> {
    ++*quiet_asked;
    co_await ex.until_peer_closes();
  });
  const Handler refuse = respond(404, "not yet", {{"Content-Type", "text/plain"}});
  const Handler serve = respond(200, video, {{"Content-Type", "video/mp2t"}});
  site->route("/late/episode.ts", [quiet_asked, refuse, serve](Exchange& ex) -> boost::asio::awaitable<void> {
    co_await (*quiet_asked >= 2 ? serve : refuse)(ex);
  });

  auto child = start_window_script(home, kScenario, nlohmann::json::object(), sample_series_env(home, *site));
  const auto report = read_report(*child, std::chrono::seconds(600));
  ASSERT_TRUE(report) << (child->wait(std::chrono::seconds(5)), child->stderr_text());
  ASSERT_FALSE(report->contains("error")) << report->dump(2);
  EXPECT_EQ((*report)["notices"],
            nlohmann::json::array({"Mirror failed (No picture within 20 s). Auto-switching to 'Late' (2/2)..."}))
      << report->dump(2);
  // The bound runs from the retry's load.
  ASSERT_TRUE((*report)["switchedAfterMs"].is_number()) << report->dump(2);
  EXPECT_GE((*report)["switchedAfterMs"].get<int>(), 19000) << report->dump(2);
  EXPECT_LE((*report)["switchedAfterMs"].get<int>(), 45000) << report->dump(2);
  EXPECT_EQ((*report)["played"], true) << report->dump(2);
  EXPECT_EQ((*report)["uncovered"], true) << report->dump(2);
  EXPECT_EQ((*report)["errorCard"], false) << report->dump(2);
  EXPECT_EQ(child->wait(std::chrono::seconds(120)), 0) << child->stderr_text();
}

}  // namespace
}  // namespace rh::test
