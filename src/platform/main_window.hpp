#pragma once
// The application window: a header bar, and in the client area a GtkOverlay with a GtkGLArea
// (the video surface) underneath and the web view on top. Main thread only.

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/native_window_handle.hpp"

namespace rh::platform {

struct MainWindowOptions {
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool center = true;
  bool resizable = true;
  // Asked when the user closes the window; the window is then destroyed.
  std::function<void()> on_close_requested;
  // The window is gone (after a close).
  std::function<void()> on_destroyed;
};

// A window's content size and least size.
struct WindowFit {
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
};

// `wanted` made to fit a work area of `area_width` x `area_height` with `decoration_height` of
// title bar above the content: each size shrinks to what the area holds, and a least size to
// the size it then has.
WindowFit fit_window(const WindowFit& wanted, int area_width, int area_height, int decoration_height);

class MainWindow {
 public:
  // `content` is placed over the video surface (the web view's widget).
  MainWindow(const MainWindowOptions& options, GtkWidget* content);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void show();
  GtkWindow* window() const { return window_; }
  GtkGLArea* video_surface() const { return video_; }

  // The X11 window id or the Wayland surface; an empty handle on another back end. An error
  // text when the window has no native window (or, on Wayland, no surface) yet.
  std::optional<NativeWindowHandle> native_handle(std::string& error) const;

  // Prefers the dark theme and paints the header bar with these colours (0xRRGGBB), by GTK's
  // own means, so the same on X11 and Wayland.
  void set_title_bar_colours(std::uint32_t caption_rgb, std::uint32_t text_rgb);

 private:
  // Room kept for the window's frame on each side of the work area.
  static constexpr int kFrameAllowance = 5;
  // Room kept for a desktop's panels where the display cannot tell the work area: under
  // Wayland GDK gives the whole monitor as its work area, and a compositor such as weston
  // places a window taller than the room below its panel partly off the screen.
  static constexpr int kPanelAllowance = 48;

  // The configured size, fitted to the work area of the monitor the window opens on.
  void apply_opening_size();
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_render(GtkGLArea*, GdkGLContext*, gpointer);

  MainWindowOptions options_;
  GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  GtkWidget* header_ = nullptr;
  GtkGLArea* video_ = nullptr;
  bool destroyed_ = false;
};

}  // namespace rh::platform
