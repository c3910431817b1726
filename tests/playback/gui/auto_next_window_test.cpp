// A series played in the real window (Xvfb) as a viewer lets it run: the sample package reads
// the fixture site on loopback, the first of its two short episodes plays to its end, the
// up-next card loads the second, and the second plays. Play (K, Space, a click on the picture)
// during the countdown and while the second episode's links load changes nothing: the second
// episode comes, and the first is neither loaded again nor saved as unwatched. The play control
// then shows pause and one K pauses the player; a seek past the end of the second episode never
// shows a clock beyond its duration; the second episode, the last, ends on a screen that keeps
// its controls, and K there plays it again from its beginning.
//
// The episodes are HLS streams made here with ffmpeg, a few seconds long so that their ends
// come soon; the second episode's page answers after a few seconds, so that its links load for
// a while. The page script (window_script) reports what it saw; every wait has a bound.

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "sample_series.hpp"
#include "support/window_script.hpp"
#include "support/xvfb_window.hpp"

namespace rh::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScenario = R"JS(
// Like `until`, but answers null when the bound passes: the report says what was seen.
const within = async (check, ms) => {
  try {
    return await until('', check, ms);
  } catch {
    return null;
  }
};
const ends = () => (events['player://ended'] || []).length;
const pauses = () => (events['player://paused'] || []).filter((p) => p === true).length;
const mainControl = () => document.querySelector('.rh-player-icon-button--main')?.getAttribute('title') ?? null;
const pointerMoves = () =>
  document.querySelector('.rh-player')?.dispatchEvent(new MouseEvent('mousemove', { bubbles: true }));
const clock = () => document.querySelector('.rh-player-time')?.textContent ?? null;
const key = (key, code) => window.dispatchEvent(new KeyboardEvent('keydown', { key, code, bubbles: true, cancelable: true }));
const pressK = () => key('k', 'KeyK');
const pressSpace = () => {
  key(' ', 'Space');
  window.dispatchEvent(new KeyboardEvent('keyup', { key: ' ', code: 'Space', bubbles: true, cancelable: true }));
};
const playEveryWay = () => {
  pressK();
  pressSpace();
  document.querySelector('.rh-player-video')?.click();
};
// The loads that showed a picture (each load has its own id).
const loadsShown = () =>
  new Set((events['player://video-ready'] || []).filter((p) => p && p.ready).map((p) => p.load_id)).size;
const lastPosition = () => (events['player://time-pos'] || []).filter((p) => typeof p === 'number').at(-1) ?? 0;
const seconds = (text) => text.split(':').reduce((total, part) => total * 60 + Number(part), 0);

start(async (report) => {
  await playFirstEpisode();

  await until('the first episode showing its picture', () => readyLoads() >= 1, 240000);
  await until('the first episode ending', () => ends() >= 1, 120000);
  report.upNext = await within(() => document.querySelector('.rh-player-upnext__title')?.textContent, 10000);

  // Play while the up-next card counts, and again while the second episode's links load.
  playEveryWay();
  await sleep(1500);
  report.cardAfterPlay = !!document.querySelector('.rh-player-upnext');
  report.playedWhileLoading = !!(await within(() => find('.rh-player-backdrop__text', 'Loading episode streams'), 15000));
  playEveryWay();

  await until('the second episode showing its picture', () => readyLoads() >= 2, 240000);
  await until('the picture uncovered', () => document.querySelector('[data-solid="false"]'), 60000);
  report.episodeLine = document.querySelector('.rh-player-top__episode')?.textContent ?? null;
  report.loadsShownAtSecond = loadsShown();
  report.endsAtSecond = ends();
  const history = await post('get_watch_history', { limit: 50 });
  const firstRow = history.ok ? history.value.find((row) => row.episode_num === 1) : null;
  report.firstEpisodeSaved = firstRow ? { completed: firstRow.is_completed, atEnd: firstRow.position_ms >= 3000 } : null;

  // The second episode plays: the control says so, and one K pauses it.
  pointerMoves();
  report.controlWhilePlaying = await within(() => mainControl(), 10000);
  const pausedBefore = pauses();
  pressK();
  report.playerPausedByK = (await within(() => pauses() > pausedBefore, 30000)) === true;
  report.controlAfterK = mainControl();

  // On again, and a seek from near its end past it: the clock never reads beyond the duration.
  // Then the last episode's end: the controls stay (they would hide after 3.2 s).
  pressK();
  await until('the second episode near its end', () => lastPosition() > 23, 120000);
  key('ArrowRight', 'ArrowRight');
  const clocks = new Set();
  const endBy = Date.now() + 120000;
  while (ends() < 2 && Date.now() < endBy) {
    pointerMoves();
    const c = clock();
    if (c) clocks.add(c);
    await sleep(50);
  }
  await until('the second episode ending', () => ends() >= 2, 1000);
  await sleep(8000);
  if (clock()) clocks.add(clock());
  report.clocksAfterSeek = [...clocks];
  report.clocksPastDuration = [...clocks].filter((c) => {
    const [at, of] = c.split(' / ');
    return seconds(of) > 0 && seconds(at) > seconds(of);
  });
  report.endState = {
    controls: !!document.querySelector('.rh-player-bottom'),
    idle: document.querySelector('.rh-player')?.classList.contains('is-idle') ?? null,
    back: !!document.querySelector('.rh-player [title="Back (Esc)"]'),
    upNext: !!document.querySelector('.rh-player-upnext'),
  };

  // Play there: the ended episode loads again and plays from its beginning.
  const loadsBefore = readyLoads();
  const positionsBefore = (events['player://time-pos'] || []).length;
  const positions = () => (events['player://time-pos'] || []).slice(positionsBefore).filter((p) => typeof p === 'number');
  const clockAtEnd = clock();
  pressK();
  const shown = (await within(() => readyLoads() > loadsBefore, 60000)) === true;
  await within(() => positions().some((p) => p > 3), 60000);
  // The controls hide while it plays: a pointer movement shows them.
  pointerMoves();
  await within(() => clock(), 10000);
  report.playAgain = {
    shown,
    firstPosition: positions()[0] ?? null,
    reached: Math.max(0, ...positions()),
    clockMoved: clock() !== clockAtEnd,
    clockFromStart: /^0:0\d \//.test(clock() ?? ''),
    control: mainControl(),
  };
  report.errors = events['player://error'] || [];
});
)JS";

TEST(AutoNextWindow, TheNextEpisodePlaysWithItsControlsAndTheLastEndsWithThem) {
  TempDir home;
  auto site = serve_sample_series(home);
  serve_hls_episode(*site, fs::path(home.path()) / "moonlit-1", "moonlit-1", 4);
  serve_hls_episode(*site, fs::path(home.path()) / "moonlit-2", "moonlit-2", 30);
  // The second episode's page answers late: its links load for a while after the countdown.
  std::ifstream in(fs::path(RH_SOURCE_DIR) / "engine" / "samples" / "site" / "watch" / "moonlit-harbour" / "2.html");
  const Handler page = respond(200, std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()},
                               {{"Content-Type", "text/html; charset=utf-8"}});
  for (const char* path : {"/watch/moonlit-harbour/2", "/watch/moonlit-harbour/2.html"}) {
    site->route(path, [page](Exchange& ex) -> boost::asio::awaitable<void> {
      boost::asio::steady_timer late(ex.executor(), std::chrono::seconds(4));
      co_await late.async_wait(boost::asio::use_awaitable);
      co_await page(ex);
    });
  }
  auto env = sample_series_env(home, *site);

  auto child =
      start_window_script(home, std::string(kSampleSeriesScript) + kScenario, nlohmann::json::object(), std::move(env));
  const auto report = read_report(*child, std::chrono::seconds(600));
  ASSERT_TRUE(report) << (child->wait(std::chrono::seconds(5)), child->stderr_text());
  ASSERT_FALSE(report->contains("error")) << report->dump(2);
  EXPECT_EQ((*report)["upNext"], "S1:E2 - Low Tide") << report->dump(2);
  EXPECT_EQ((*report)["errors"], nlohmann::json::array()) << report->dump(2);
  // Play during the countdown and the load left the up-next alone: the second episode came,
  // no other load of the first one showed a picture, and the first stays saved as watched.
  EXPECT_EQ((*report)["cardAfterPlay"], true) << report->dump(2);
  EXPECT_EQ((*report)["playedWhileLoading"], true) << report->dump(2);
  EXPECT_NE((*report)["episodeLine"].get<std::string>().find("Low Tide"), std::string::npos) << report->dump(2);
  EXPECT_EQ((*report)["loadsShownAtSecond"], 2) << report->dump(2);
  EXPECT_EQ((*report)["endsAtSecond"], 1) << report->dump(2);
  EXPECT_EQ((*report)["firstEpisodeSaved"], (nlohmann::json{{"completed", true}, {"atEnd", true}})) << report->dump(2);
  EXPECT_EQ((*report)["controlWhilePlaying"], "Pause (K)") << report->dump(2);
  EXPECT_EQ((*report)["playerPausedByK"], true) << report->dump(2);
  EXPECT_EQ((*report)["controlAfterK"], "Play (K)") << report->dump(2);
  EXPECT_EQ((*report)["endState"],
            (nlohmann::json{{"controls", true}, {"idle", false}, {"back", true}, {"upNext", false}}))
      << report->dump(2);
  EXPECT_EQ((*report)["clocksPastDuration"], nlohmann::json::array()) << report->dump(2);
  const auto& again = (*report)["playAgain"];
  EXPECT_EQ(again["shown"], true) << report->dump(2);
  EXPECT_TRUE(again["firstPosition"].is_number() && again["firstPosition"].get<double>() < 2) << report->dump(2);
  EXPECT_GT(again["reached"].get<double>(), 3) << report->dump(2);
  EXPECT_EQ(again["clockMoved"], true) << report->dump(2);
  EXPECT_EQ(again["clockFromStart"], true) << report->dump(2);
  EXPECT_EQ(again["control"], "Pause (K)") << report->dump(2);
  EXPECT_EQ(child->wait(std::chrono::seconds(120)), 0) << child->stderr_text();
}

}  // namespace
}  // namespace rh::test
