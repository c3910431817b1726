// A series played in the real window (Xvfb) as a viewer lets it run: the sample package reads
// the fixture site on loopback, the first of its two short episodes plays to its end, the
// up-next card loads the second, and the second plays. The play control then shows pause and
// one K pauses the player; the second episode, the last, ends on a screen that keeps its
// controls, and K there plays it again from its beginning.
//
// The episodes are HLS streams made here with ffmpeg, a few seconds long so that their ends
// come soon. The page script (window_script) reports what it saw; every wait has a bound.

#include <gtest/gtest.h>

#include <filesystem>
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
const pressK = () =>
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', code: 'KeyK', bubbles: true, cancelable: true }));

start(async (report) => {
  await playFirstEpisode();

  await until('the first episode showing its picture', () => readyLoads() >= 1, 240000);
  await until('the first episode ending', () => ends() >= 1, 120000);
  report.upNext = await within(() => document.querySelector('.rh-player-upnext__title')?.textContent, 10000);
  await until('the second episode showing its picture', () => readyLoads() >= 2, 240000);
  await until('the picture uncovered', () => document.querySelector('[data-solid="false"]'), 60000);
  report.episodeLine = document.querySelector('.rh-player-top__episode')?.textContent ?? null;

  // The second episode plays: the control says so, and one K pauses it.
  pointerMoves();
  report.controlWhilePlaying = await within(() => mainControl(), 10000);
  const pausedBefore = pauses();
  pressK();
  report.playerPausedByK = (await within(() => pauses() > pausedBefore, 30000)) === true;
  report.controlAfterK = mainControl();

  // On again to its end, the last episode's: the controls stay (they would hide after 3.2 s).
  pressK();
  await until('the second episode ending', () => ends() >= 2, 120000);
  await sleep(8000);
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
  auto env = sample_series_env(home, *site);

  auto child =
      start_window_script(home, std::string(kSampleSeriesScript) + kScenario, nlohmann::json::object(), std::move(env));
  const auto report = read_report(*child, std::chrono::seconds(600));
  ASSERT_TRUE(report) << (child->wait(std::chrono::seconds(5)), child->stderr_text());
  ASSERT_FALSE(report->contains("error")) << report->dump(2);
  EXPECT_EQ((*report)["upNext"], "S1:E2 - Low Tide") << report->dump(2);
  EXPECT_EQ((*report)["errors"], nlohmann::json::array()) << report->dump(2);
  EXPECT_EQ((*report)["controlWhilePlaying"], "Pause (K)") << report->dump(2);
  EXPECT_EQ((*report)["playerPausedByK"], true) << report->dump(2);
  EXPECT_EQ((*report)["controlAfterK"], "Play (K)") << report->dump(2);
  EXPECT_EQ((*report)["endState"],
            (nlohmann::json{{"controls", true}, {"idle", false}, {"back", true}, {"upNext", false}}))
      << report->dump(2);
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
