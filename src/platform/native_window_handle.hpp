#pragma once
// The native handle of a top-level window of this process: an X11 window id or a Wayland
// surface, whichever display back end GDK runs on. The picture is drawn into the window's GL
// area through libmpv's render API on both, so the handle only names the window (for the log,
// the X11 "wid" and finding the window's monitor).

#include <cstdint>

typedef struct _GdkWindow GdkWindow;  // NOLINT: GDK's own declaration

namespace rh::platform {

class NativeWindowHandle {
 public:
  enum class Kind { Absent, X11, Wayland };

  NativeWindowHandle() = default;
  static NativeWindowHandle x11(std::uint64_t window_id);
  // `surface` is the window's wl_surface*.
  static NativeWindowHandle wayland(const void* surface);

  Kind kind() const noexcept { return kind_; }
  bool empty() const noexcept { return kind_ == Kind::Absent || value_ == 0; }
  // The number the log lines show: the X11 window id or the surface's address; 0 for none.
  std::int64_t value() const noexcept { return static_cast<std::int64_t>(value_); }
  // The X11 window id; 0 when the window is not an X11 one.
  std::uint64_t x11_window() const noexcept { return kind_ == Kind::X11 ? value_ : 0; }
  // The wl_surface*; null when the window is not a Wayland one.
  const void* wayland_surface() const noexcept;

  bool operator==(const NativeWindowHandle&) const = default;

 private:
  Kind kind_ = Kind::Absent;
  std::uint64_t value_ = 0;
};

// The handle of a GDK window: X11 or Wayland by the window's back end. Nothing (kind Absent) for
// another back end (broadway) and for a Wayland window whose surface does not exist yet (it is
// made when the window is first shown). Main thread.
NativeWindowHandle native_window_handle(GdkWindow* window);

// The top-level GDK window of this process with this handle, or null when there is none (any
// more). Main thread.
GdkWindow* find_native_window(const NativeWindowHandle& handle);

}  // namespace rh::platform
