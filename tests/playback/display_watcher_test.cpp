// Render options and the display watcher, against real libmpv (vo=null) and an ffmpeg-made
// video. Without a window there is no monitor: the colour mode is Unknown and the scale 100;
// the monitor itself is read in tests/playback/gui.

#include <gtest/gtest.h>

#include <mpv/client.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "playback/display_watcher.hpp"
#include "support/run_program.hpp"

namespace rh::playback {
namespace {

using rh::test::run_program;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct MpvDestroyer {
  void operator()(mpv_handle* h) const { mpv_terminate_destroy(h); }
};
using MpvHandle = std::unique_ptr<mpv_handle, MpvDestroyer>;

MpvHandle make_player() {
  std::setlocale(LC_NUMERIC, "C");
  MpvHandle mpv(mpv_create());
  for (auto [name, value] : {std::pair{"vo", "null"}, {"ao", "null"}, {"config", "no"}, {"terminal", "no"}}) {
    mpv_set_option_string(mpv.get(), name, value);
  }
  mpv_initialize(mpv.get());
  return mpv;
}

std::string property(mpv_handle* mpv, const char* name) {
  char* text = mpv_get_property_string(mpv, name);
  if (!text) return "(none)";
  std::string out(text);
  mpv_free(text);
  return out;
}

bool eventually(const std::function<bool()>& condition, std::chrono::seconds deadline = 30s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(DisplayScale, MonitorOverVideoHeightCappedAtFour) {
  struct Case {
    double video, monitor;
    std::uint32_t percent;
  };
  const Case cases[] = {
      {1080, 2160, 200}, {480, 2160, 400},  // 4.5 is capped at 4.0
      {2160, 2160, 100}, {2400, 2160, 100},  // as tall as the monitor or taller
      {0, 2160, 100},    {-5, 2160, 100},
      {720, 1080, 150},  {1000, 1080, 108},  {1079.5, 1080, 100},  // 100.046 rounds to 100
      {640, 1080, 169},  // 168.75 rounds half up
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scale_percent_for(c.video, c.monitor), c.percent) << c.video << " on " << c.monitor;
  }
}

TEST(RenderOptions, ColourOptionsFollowTheModeAndTheFilterChainIsCleared) {
  using Options = std::vector<std::pair<std::string, std::string>>;
  const Options sdr = {{"vf", ""}, {"target-colorspace-hint", "yes"}, {"target-trc", "srgb"}, {"target-prim", "bt.709"}};
  const Options automatic = {{"vf", ""}, {"target-colorspace-hint", "no"}, {"target-trc", "auto"}, {"target-prim", "auto"}};
  for (bool gpu : {false, true}) {
    EXPECT_EQ(render_options(200, ColourMode::Sdr, gpu), sdr);
    EXPECT_EQ(render_options(200, ColourMode::Hdr, gpu), automatic);
    EXPECT_EQ(render_options(100, ColourMode::Unknown, gpu), automatic);
  }
}

TEST(RenderOptions, ApplyingSetsEveryOptionOnThePlayer) {
  auto mpv = make_player();
  mpv_set_property_string(mpv.get(), "vf", "hflip");
  apply_render_profile(mpv.get(), 100, ColourMode::Sdr, true);
  EXPECT_EQ(property(mpv.get(), "vf"), "");
  EXPECT_EQ(property(mpv.get(), "target-colorspace-hint"), "yes");
  EXPECT_EQ(property(mpv.get(), "target-trc"), "srgb");
  EXPECT_EQ(property(mpv.get(), "target-prim"), "bt.709");
  apply_render_profile(mpv.get(), 100, ColourMode::Unknown, false);
  EXPECT_EQ(property(mpv.get(), "target-colorspace-hint"), "no");
  EXPECT_EQ(property(mpv.get(), "target-trc"), "auto");
  EXPECT_EQ(property(mpv.get(), "target-prim"), "auto");
}

// The video height comes from the player's "video-params"; the monitor from the reading.
TEST(DisplayState, ScaleFromThePlayingVideoAndTheMonitor) {
  const fs::path file = fs::temp_directory_path() / ("rh-display-" + std::to_string(getpid()) + ".mkv");
  ASSERT_EQ(run_program({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                         "testsrc=duration=30:size=320x240:rate=10", "-c:v", "mpeg2video", file.string()}),
            0);
  auto mpv = make_player();
  // Nothing loaded: no video height, scale 100 whatever the monitor.
  EXPECT_EQ(display_state(mpv.get(), MonitorReading{1080, false}).scale_percent, 100u);

  mpv_set_property_string(mpv.get(), "pause", "yes");
  const std::string path = file.string();
  const char* load[] = {"loadfile", path.c_str(), nullptr};
  ASSERT_GE(mpv_command(mpv.get(), load), 0);
  ASSERT_TRUE(eventually([&] { return property(mpv.get(), "video-params") != "(none)"; }));

  struct Case {
    std::optional<MonitorReading> monitor;
    std::uint32_t percent;
    ColourMode mode;
  };
  const Case cases[] = {
      {MonitorReading{960, false}, 400, ColourMode::Sdr}, {MonitorReading{360, false}, 150, ColourMode::Sdr},
      {MonitorReading{240, true}, 100, ColourMode::Hdr},  {MonitorReading{2160, false}, 400, ColourMode::Sdr},
      {std::nullopt, 100, ColourMode::Unknown},
  };
  for (const auto& c : cases) {
    const DisplayState state = display_state(mpv.get(), c.monitor);
    EXPECT_EQ(state.scale_percent, c.percent);
    EXPECT_EQ(state.mode, c.mode);
  }
  // No window handle: no monitor.
  const DisplayState none = query_display_state(mpv.get(), platform::NativeWindowHandle{});
  EXPECT_EQ(none.mode, ColourMode::Unknown);
  EXPECT_EQ(none.scale_percent, 100u);
  mpv.reset();
  fs::remove(file);
}

// The shared parts a player would give the watcher: a locked slot and the two flags.
struct PlayerShares {
  std::mutex lock;
  mpv_handle* slot = nullptr;  // guarded by lock
  bool broken = false;         // guarded by lock
  std::atomic<int> passes{0};
  std::shared_ptr<std::atomic<bool>> gpu = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> hdr = std::make_shared<std::atomic<bool>>(true);

  DisplayWatcherContext context() {
    DisplayWatcherContext c;
    c.with_player = [this](const std::function<void(mpv_handle*)>& body) {
      std::lock_guard guard(lock);
      ++passes;
      if (broken) return false;
      body(slot);
      return true;
    };
    c.gpu_video_processing_enabled = gpu;
    c.display_hdr_active = hdr;
    c.window = {};
    return c;
  }
};

TEST(DisplayWatcher, AppliesOnTheFirstPassThenOnlyOnChange) {
  auto mpv = make_player();
  mpv_set_property_string(mpv.get(), "target-trc", "srgb");
  PlayerShares shares;
  shares.slot = mpv.get();
  std::jthread watcher(display_watcher_loop, shares.context());

  // First pass: the options are written even though nothing about the display is known.
  ASSERT_TRUE(eventually([&] { return property(mpv.get(), "target-trc") == "auto"; }));
  EXPECT_FALSE(shares.hdr->load());

  // Nothing changed: later passes leave the options alone.
  mpv_set_property_string(mpv.get(), "target-trc", "srgb");
  const int seen = shares.passes;
  ASSERT_TRUE(eventually([&] { return shares.passes >= seen + 2; }));
  EXPECT_EQ(property(mpv.get(), "target-trc"), "srgb");

  // The GPU switch changed: applied again on the next pass.
  *shares.gpu = true;
  ASSERT_TRUE(eventually([&] { return property(mpv.get(), "target-trc") == "auto"; }));
  watcher.request_stop();
}

TEST(DisplayWatcher, SkipsAnEmptySlotAndEndsWithABrokenPlayer) {
  PlayerShares shares;
  std::jthread watcher(display_watcher_loop, shares.context());
  ASSERT_TRUE(eventually([&] { return shares.passes >= 2; }));
  EXPECT_TRUE(shares.hdr->load());  // no handle: the pass did nothing
  {
    std::lock_guard guard(shares.lock);
    shares.broken = true;
  }
  // The thread ends by itself: joining does not need a stop request.
  ASSERT_TRUE(eventually([&] { return shares.passes >= 3; }));
  watcher.join();
}

}  // namespace
}  // namespace rh::playback
