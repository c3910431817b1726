// "Retry Mirror 1" in the real window (Xvfb) when the first mirror is silent: the sample series'
// first episode lists two mirrors, a host that accepts and never answers, then one that refuses
// until the first has been asked again (so the first pass ends on the error card) and then
// serves a playable video. After the retry the silent mirror is given up when the bound for its
// first frame runs out, as on the first pass, and the second one plays. That ends the retried
// pass: when the viewer then picks the silent mirror from the sources menu and the second host
// has gone silent too, the automatic pass that follows gives its last mirror the same bound and
// ends on the error card.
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
start(async (report) => {
  await playFirstEpisode();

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
    // The player's own error (its network timeout) would move on too, later and for another reason.
    if ((events['player://error'] || []).length > errorsBefore) report.errorAfterMs ??= Date.now() - retriedAt;
    await sleep(100);
  }
  report.played = played;
  const uncovered = () => document.querySelector('[data-solid="false"]');
  report.uncovered = !!(await until('the picture uncovered', uncovered, 30000).catch(() => null));
  report.errorCard = !!document.querySelector('.rh-player-fatal');

  // The viewer picks the silent mirror; the second host answers nothing any more.
  await until('the retry notice gone', () => !document.querySelector('.rh-player-notice'), 30000);
  // The controls hide while the picture plays: a pointer movement shows them.
  const sourcesButton = () => {
    document.querySelector('.rh-player')?.dispatchEvent(new MouseEvent('mousemove', { bubbles: true }));
    return document.querySelector('.rh-player [title="Select Source (O)"]');
  };
  (await until('the sources button', sourcesButton, 10000)).click();
  (await until('the silent mirror in the menu', () => find('.rh-player-menu__entry', 'Quiet'), 10000)).click();
  const pickedAt = Date.now();
  report.later = { notices: [] };
  let laterCard = null;
  while (!laterCard && Date.now() < pickedAt + 120000) {
    const notice = document.querySelector('.rh-player-notice')?.textContent;
    if (notice && !report.later.notices.includes(notice)) report.later.notices.push(notice);
    laterCard = document.querySelector('.rh-player-fatal');
    await sleep(100);
  }
  report.later.cardAfterMs = laterCard ? Date.now() - pickedAt : null;
  report.later.reason = laterCard?.querySelector('.rh-player-fatal__reason')?.textContent ?? null;
});
)JS";

// The first episode's page with the two mirrors.
constexpr const char* kEpisodePage =
    R"(<!doctype html><meta charset="utf-8"><title>The Keeper</title><video>)"
    R"(<source src="/quiet/episode.ts" data-quality="1080p" data-label="Quiet">)"
    R"(<source src="/late/episode.ts" data-quality="720p" data-label="Late"></video>)";

TEST(RetryMirrorWindow, ASilentFirstMirrorGivesWayToTheNextAfterTheBoundAndALaterPassKeepsIt) {
  TempDir home;
  auto site = serve_sample_series(home);
  const fs::path clip = fs::path(home.path()) / "late.ts";
  make_test_video(clip, 60);
  std::ifstream in(clip, std::ios::binary);
  const std::string video{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  for (const char* page : {"/watch/moonlit-harbour/1", "/watch/moonlit-harbour/1.html"})
    site->route(page, respond(200, kEpisodePage, {{"Content-Type", "text/html; charset=utf-8"}}));
  auto quiet_asked = std::make_shared<std::atomic<int>>(0);
  site->route("/quiet/episode.ts", [quiet_asked](Exchange& ex) -> boost::asio::awaitable<void> {
    ++*quiet_asked;
    co_await ex.until_peer_closes();
  });
  // The second host refuses on the first pass, serves on the retry's, and answers nothing once
  // the silent one has been asked a third time (picked from the sources menu).
  const Handler refuse = respond(404, "not yet", {{"Content-Type", "text/plain"}});
  const Handler serve = respond(200, video, {{"Content-Type", "video/mp2t"}});
  site->route("/late/episode.ts", [quiet_asked, refuse, serve](Exchange& ex) -> boost::asio::awaitable<void> {
    if (*quiet_asked >= 3) co_await ex.until_peer_closes();
    else co_await (*quiet_asked >= 2 ? serve : refuse)(ex);
  });

  auto child = start_window_script(home, std::string(kSampleSeriesScript) + kScenario, nlohmann::json::object(),
                                   sample_series_env(home, *site));
  const auto report = read_report(*child, std::chrono::seconds(600));
  ASSERT_TRUE(report) << (child->wait(std::chrono::seconds(5)), child->stderr_text());
  ASSERT_FALSE(report->contains("error")) << report->dump(2);
  EXPECT_EQ((*report)["firstReason"], "MPV EndFile reason: 4") << report->dump(2);
  EXPECT_FALSE(report->contains("errorAfterMs")) << report->dump(2);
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
  // The picked mirror is given up on the bound, then the second one is too: the error card.
  const auto& later = (*report)["later"];
  EXPECT_EQ(later["notices"],
            nlohmann::json::array({"Mirror failed (No picture within 20 s). Auto-switching to 'Late' (2/2)..."}))
      << report->dump(2);
  ASSERT_TRUE(later["cardAfterMs"].is_number()) << report->dump(2);
  EXPECT_GE(later["cardAfterMs"].get<int>(), 38000) << report->dump(2);
  EXPECT_EQ(later["reason"], "No picture within 20 s") << report->dump(2);
  EXPECT_EQ(child->wait(std::chrono::seconds(120)), 0) << child->stderr_text();
}

}  // namespace
}  // namespace rh::test
