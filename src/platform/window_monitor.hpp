#pragma once
// The monitor that shows a window of this process, as GDK reports it.

#include <chrono>
#include <cstdint>
#include <optional>

namespace rh::platform {

struct WindowMonitor {
  int height_px = 0;         // the monitor's height in device pixels (layout height × scale factor)
  int scale_factor = 1;      // GDK's integer scale of the monitor
  bool hdr_active = false;   // GTK 3 has no HDR report on X11: always false
};

// The monitor nearest to the X11 window `window_id` of this process; nothing when the id is 0,
// the display is not X11, or the window or its monitor is not found. GDK is read on the GTK
// main thread: called elsewhere, the read is posted there and awaited for at most `wait`
// (nothing when the main loop does not answer in time, e.g. while it is shutting down).
std::optional<WindowMonitor> window_monitor(std::int64_t window_id,
                                            std::chrono::milliseconds wait = std::chrono::seconds(1));

}  // namespace rh::platform
