#include "playback/display_watcher.hpp"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "playback/player_mpv.hpp"
#include "platform/window_monitor.hpp"

namespace rh::playback {

namespace {

constexpr auto kPeriod = std::chrono::milliseconds(500);
constexpr double kMaxScale = 4.0;

// The video height from the player's "video-params" (a JSON object with a numeric "h").
std::optional<double> video_height(mpv_handle* mpv) {
  char* text = mpv_get_property_string(mpv, "video-params");
  if (!text) return std::nullopt;
  const std::string params(text);
  mpv_free(text);
  const auto value = nlohmann::json::parse(params, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return std::nullopt;
  const auto h = value.find("h");
  if (h == value.end() || !h->is_number()) return std::nullopt;
  return h->get<double>();
}

// Sleeps one period; false when a stop was requested meanwhile.
bool sleep_period(const std::stop_token& stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, kPeriod, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace

std::uint32_t scale_percent_for(double video_height, double monitor_height) {
  if (!(video_height > 0) || !(video_height < monitor_height)) return 100;
  const double percent = std::round(std::min(monitor_height / video_height, kMaxScale) * 100.0);
  return static_cast<std::uint32_t>(std::clamp(percent, 0.0, 4294967295.0));
}

std::optional<MonitorReading> read_window_monitor(const platform::NativeWindowHandle& window) {
  const auto monitor = platform::window_monitor(window);
  if (!monitor) return std::nullopt;
  return MonitorReading{monitor->height_px, monitor->hdr_active};
}

DisplayState display_state(mpv_handle* mpv, const std::optional<MonitorReading>& monitor) {
  DisplayState state;
  if (!monitor) return state;
  state.mode = monitor->hdr ? ColourMode::Hdr : ColourMode::Sdr;
  if (!mpv) return state;
  if (const auto h = video_height(mpv)) state.scale_percent = scale_percent_for(*h, monitor->height_px);
  return state;
}

DisplayState query_display_state(mpv_handle* mpv, const platform::NativeWindowHandle& window) {
  return display_state(mpv, read_window_monitor(window));
}

std::vector<std::pair<std::string, std::string>> render_options(std::uint32_t /*scale_percent*/, ColourMode mode,
                                                                bool /*gpu_video_processing*/) {
  // The GPU video processor's scaling and HDR conversion is a Direct3D 11 filter that mpv has
  // no counterpart of here, so the filter chain is always cleared, with GPU processing on or
  // off; mpv's own renderer still scales the picture. The Direct3D output colour space option
  // does not exist either. mpv 0.35's colour-space hint is a plain flag, whose "no" (its
  // default) stands for the later versions' "auto".
  const bool sdr = mode == ColourMode::Sdr;
  return {
      {"vf", ""},
      {"target-colorspace-hint", sdr ? "yes" : "no"},
      {"target-trc", sdr ? "srgb" : "auto"},
      {"target-prim", sdr ? "bt.709" : "auto"},
  };
}

void apply_render_profile(mpv_handle* mpv, std::uint32_t scale_percent, ColourMode mode, bool gpu_video_processing) {
  for (const auto& [name, value] : render_options(scale_percent, mode, gpu_video_processing)) {
    const MpvStatus status = mpv_set_string(mpv, name, value);
    if (!status.ok()) log::err("mpv: cannot set {}={}: {}", name, value, status.error().text());
  }
}

void display_watcher_loop(std::stop_token stop, DisplayWatcherContext context) {
  struct Applied {
    std::uint32_t scale_percent;
    ColourMode mode;
    bool gpu;
    bool operator==(const Applied&) const = default;
  };
  std::optional<Applied> last;  // nothing applied yet
  while (sleep_period(stop)) {
    // The monitor is read before the player lock is taken: reading it waits for the GTK main
    // thread, which must never wait for the player.
    const auto monitor = read_window_monitor(context.window);
    const bool alive = context.with_player([&](mpv_handle* mpv) {
      if (!mpv) return;
      const DisplayState state = display_state(mpv, monitor);
      const bool gpu = context.gpu_video_processing_enabled->load();
      context.display_hdr_active->store(state.mode == ColourMode::Hdr);
      const Applied now{state.scale_percent, state.mode, gpu};
      if (last == now) return;
      apply_render_profile(mpv, state.scale_percent, state.mode, gpu);
      last = now;
    });
    if (!alive) return;
  }
}

}  // namespace rh::playback
