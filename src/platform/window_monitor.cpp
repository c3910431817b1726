/*
 * Finds the GDK monitor showing a native window and reports its integer scale and its height in
 * device pixels. GDK is read only where the default main context is owned: such a caller reads it
 * directly, and any other posts the read to the main queue and waits on a shared promise, for at
 * most `wait`.
 */
#include "platform/window_monitor.hpp"

#include <gdk/gdk.h>

#include <future>
#include <memory>

#include "platform/main_queue.hpp"

namespace rh::platform {

namespace {

// Main thread only.
std::optional<WindowMonitor> read_window_monitor(const NativeWindowHandle& handle) {
  GdkWindow* window = find_native_window(handle);
  if (!window) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(window), window);
  if (!monitor) return std::nullopt;
  GdkRectangle geometry{};
  gdk_monitor_get_geometry(monitor, &geometry);
  WindowMonitor out;
  out.scale_factor = gdk_monitor_get_scale_factor(monitor);
  // Geometry is in layout pixels, so 1080 at scale 2 gives 2160.
  out.height_px = geometry.height * out.scale_factor;
  return out;
}

}  // namespace

std::optional<WindowMonitor> window_monitor(const NativeWindowHandle& window, std::chrono::milliseconds wait) {
  if (window.empty()) return std::nullopt;
  // This thread owns the default main context, so it reads GDK itself rather than posting and
  // waiting on its own loop.
  if (g_main_context_is_owner(g_main_context_default())) return read_window_monitor(window);
  // The promise is shared with the posted job, which may run after this call gave up waiting.
  auto answer = std::make_shared<std::promise<std::optional<WindowMonitor>>>();
  auto result = answer->get_future();
  post_to_main([answer, window] { answer->set_value(read_window_monitor(window)); });
  // On timeout the answer is dropped; the posted job can still set the shared promise later.
  if (result.wait_for(wait) != std::future_status::ready) return std::nullopt;
  return result.get();
}

}  // namespace rh::platform
