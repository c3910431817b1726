#pragma once
// The monitor that shows a window of this process, as GDK reports it (X11 and Wayland alike).

#include <chrono>
#include <optional>

#include "platform/native_window_handle.hpp"

namespace rh::platform {

struct WindowMonitor {
  int height_px = 0;         // the monitor's height in device pixels (layout height × scale factor)
  int scale_factor = 1;      // GDK's integer scale of the monitor
  bool hdr_active = false;   // GTK 3 has no HDR report on either back end: always false
};

// GDK's monitor of the window with this handle (the nearest one); nothing when the handle is
// empty or the window or its monitor is not found. GDK is read on the GTK main thread: called
// elsewhere, the read is posted there and awaited for at most `wait` (nothing when the main
// loop does not answer in time, e.g. while it is shutting down).
std::optional<WindowMonitor> window_monitor(const NativeWindowHandle& window,
                                            std::chrono::milliseconds wait = std::chrono::seconds(1));

}  // namespace rh::platform
