#pragma once
// Render options that follow the monitor the main window is on and the user's GPU video
// processing switch: the watcher looks at the window's monitor every 500 ms and re-applies the
// options the first time and whenever the colour mode, the scale or the switch changed.

#include <mpv/client.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "platform/native_window_handle.hpp"

namespace rh::playback {

// The monitor's active colour mode.
enum class ColourMode { Hdr = 0, Sdr = 1, Unknown = 2 };

struct DisplayState {
  // The monitor's height over the video's, in percent: 100 means no scaling; at most 400.
  std::uint32_t scale_percent = 100;
  ColourMode mode = ColourMode::Unknown;
};

// The monitor as the watcher sees it: its height in device pixels and whether it outputs HDR.
struct MonitorReading {
  int height_px = 0;
  bool hdr = false;
};

// min(monitor / video, 4) in percent, rounded half away from zero; 100 when the video height is
// not above 0 or not below the monitor's.
std::uint32_t scale_percent_for(double video_height, double monitor_height);

// GDK's monitor of the window with this handle (X11 or Wayland; an empty handle has none).
// Reads GDK on the GTK main thread and waits for it there: never call it while holding the
// player handle lock.
std::optional<MonitorReading> read_window_monitor(const platform::NativeWindowHandle& window);

// The state from the player's "video-params" height and a monitor reading: Unknown and 100
// without a monitor; Hdr or Sdr with one. Call with the player handle lock held; never fails.
DisplayState display_state(mpv_handle* mpv, const std::optional<MonitorReading>& monitor);

// Both of the above: the monitor first, then the video.
DisplayState query_display_state(mpv_handle* mpv, const platform::NativeWindowHandle& window);

// The options apply_render_profile sets, names and values in the order they are set.
std::vector<std::pair<std::string, std::string>> render_options(std::uint32_t scale_percent, ColourMode mode,
                                                                bool gpu_video_processing);

// Sets the render options as string properties, in order; a refused one is logged to standard
// error as "mpv: cannot set {name}={value}: Raw(-N)" and the rest are still set. Call with
// the player handle lock held.
void apply_render_profile(mpv_handle* mpv, std::uint32_t scale_percent, ColourMode mode,
                          bool gpu_video_processing);

// What the watcher thread is given.
struct DisplayWatcherContext {
  // Runs `body` with the main player handle while holding the player handle lock; the handle
  // is null when the slot is empty. Answers false when the lock can no longer be taken (the
  // player is broken), which ends the watcher.
  std::function<bool(const std::function<void(mpv_handle*)>& body)> with_player;
  std::shared_ptr<const std::atomic<bool>> gpu_video_processing_enabled;  // written by the command
  std::shared_ptr<std::atomic<bool>> display_hdr_active;                 // written here alone
  platform::NativeWindowHandle window;                                     // the main window
};

// Thread body: every 500 ms (the first look 500 ms after the start), stores the monitor's HDR
// state in display_hdr_active and re-applies the render options the first time and whenever the
// scale, the colour mode or the GPU switch changed. Skips a cycle while the player slot is
// empty. Returns only when `stop` is requested or with_player answers false.
void display_watcher_loop(std::stop_token stop, DisplayWatcherContext context);

}  // namespace rh::playback
