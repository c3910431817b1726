/*
 * Converts in both directions between GDK windows and NativeWindowHandle values:
 * native_window_handle reads the X11 id or the wl_surface from a GdkWindow, and find_native_window
 * maps a handle back to a top-level window on the default display.
 */
#include "platform/native_window_handle.hpp"

#include <gdk/gdk.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

namespace rh::platform {

NativeWindowHandle NativeWindowHandle::x11(std::uint64_t window_id) {
  NativeWindowHandle h;
  h.kind_ = Kind::X11;
  h.value_ = window_id;
  return h;
}

NativeWindowHandle NativeWindowHandle::wayland(const void* surface) {
  NativeWindowHandle h;
  h.kind_ = Kind::Wayland;
  // The pointer is kept as its integer address; a null surface gives 0, which empty() reports as
  // no handle.
  h.value_ = reinterpret_cast<std::uintptr_t>(surface);
  return h;
}

const void* NativeWindowHandle::wayland_surface() const noexcept {
  // Only a Wayland handle yields a pointer; an X11 id is never read as one.
  return kind_ == Kind::Wayland ? reinterpret_cast<const void*>(static_cast<std::uintptr_t>(value_)) : nullptr;
}

NativeWindowHandle native_window_handle(GdkWindow* window) {
  if (!window) return {};
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_WINDOW(window)) return NativeWindowHandle::x11(gdk_x11_window_get_xid(window));
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_WINDOW(window)) {
    if (wl_surface* surface = gdk_wayland_window_get_wl_surface(window)) return NativeWindowHandle::wayland(surface);
  }
#endif
  return {};
}

GdkWindow* find_native_window(const NativeWindowHandle& handle) {
  if (handle.empty()) return nullptr;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
#ifdef GDK_WINDOWING_X11
  if (handle.kind() == NativeWindowHandle::Kind::X11) {
    // The handle's kind must match the display's back end, else nothing is found.
    if (!GDK_IS_X11_DISPLAY(display)) return nullptr;
    return gdk_x11_window_lookup_for_display(display, static_cast<Window>(handle.x11_window()));
  }
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (handle.kind() == NativeWindowHandle::Kind::Wayland) {
    if (!GDK_IS_WAYLAND_DISPLAY(display)) return nullptr;
    // GDK keeps no index by surface: the process has a handful of top-level windows.
    GdkWindow* found = nullptr;
    GList* windows = gdk_screen_get_toplevel_windows(gdk_display_get_default_screen(display));
    for (GList* w = windows; w && !found; w = w->next) {
      auto* window = static_cast<GdkWindow*>(w->data);
      if (gdk_wayland_window_get_wl_surface(window) == handle.wayland_surface()) found = window;
    }
    // Frees the list only, not the windows in it.
    g_list_free(windows);
    return found;
  }
#endif
  return nullptr;
}

}  // namespace rh::platform
