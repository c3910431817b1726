// The monitor of a real window and the GPU renderer, under an X server (Xvfb in CI). Skipped
// when no X display is set.

#include <gtest/gtest.h>

#include <epoxy/glx.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "playback/display_watcher.hpp"
#include "playback/gpu_probes.hpp"
#include "platform/gl_renderer.hpp"
#include "platform/native_window_handle.hpp"
#include "platform/window_monitor.hpp"
#include "support/gtk_display.hpp"

namespace rh::playback {
namespace {

class DisplayGui : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(test::open_gtk_display()) << "GTK could not open the X display";
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 320, 200);
    gtk_widget_show(window_);
    while (gtk_events_pending()) gtk_main_iteration();
    xid_ = static_cast<std::int64_t>(gdk_x11_window_get_xid(gtk_widget_get_window(window_)));
    handle_ = platform::native_window_handle(gtk_widget_get_window(window_));
    Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    screen_height_ = DisplayHeight(x, DefaultScreen(x));
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
  }

  GtkWidget* window_ = nullptr;
  std::int64_t xid_ = 0;
  platform::NativeWindowHandle handle_;
  int screen_height_ = 0;
};

// On the main thread, which owns the main context as it does inside the application's loop,
// GDK is read at once.
TEST_F(DisplayGui, TheWindowsMonitorIsTheScreen) {
  ASSERT_NE(xid_, 0);
  ASSERT_EQ(handle_, platform::NativeWindowHandle::x11(static_cast<std::uint64_t>(xid_)));
  ASSERT_TRUE(g_main_context_acquire(nullptr));
  const auto monitor = platform::window_monitor(handle_);
  const auto none = platform::window_monitor(platform::NativeWindowHandle{});
  // Not a window of this process, and a Wayland surface on an X display.
  const auto foreign = platform::window_monitor(platform::NativeWindowHandle::x11(xid_ + 0x100000));
  const auto wrong_kind = platform::window_monitor(platform::NativeWindowHandle::wayland(&xid_));
  g_main_context_release(nullptr);
  ASSERT_TRUE(monitor);
  EXPECT_EQ(monitor->height_px, screen_height_);
  EXPECT_EQ(monitor->scale_factor, 1);
  EXPECT_FALSE(monitor->hdr_active);
  EXPECT_FALSE(none);
  EXPECT_FALSE(foreign);
  EXPECT_FALSE(wrong_kind);
}

// From another thread the read is done by the main loop; the main thread here stands in for
// the application's, iterating its context until the answer is in.
TEST_F(DisplayGui, ReadFromAnotherThreadGoesThroughTheMainLoop) {
  std::atomic<bool> done{false};
  std::optional<MonitorReading> reading;
  DisplayState state;
  std::thread watcher([&] {
    reading = read_window_monitor(handle_);
    state = display_state(nullptr, reading);
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  watcher.join();
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->height_px, screen_height_);
  EXPECT_EQ(state.mode, ColourMode::Sdr);  // a monitor without an HDR report counts as SDR
  EXPECT_EQ(state.scale_percent, 100u);     // no video
}

// Mesa reports its software renderers (Xvfb's) as sharing the processor's memory.
TEST_F(DisplayGui, SoftwareRendererSharesMemory) {
  Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  if (!epoxy_has_glx_extension(x, DefaultScreen(x), "GLX_MESA_query_renderer")) GTEST_SKIP() << "not Mesa";
  const char* device = glXQueryRendererStringMESA(x, DefaultScreen(x), 0, GLX_RENDERER_DEVICE_ID_MESA);
  if (!device || std::string(device).find("llvmpipe") == std::string::npos) GTEST_SKIP() << "not llvmpipe";
  EXPECT_TRUE(detect_unified_memory());
  EXPECT_TRUE(uma_detected());
}

// The same GPU asked through GLX and through EGL (as a Wayland session without X asks it)
// comes to the same answer, so both sessions take the same render profile.
TEST_F(DisplayGui, GlxAndEglAgree) {
  const auto glx = platform::glx_unified_memory();
  const auto egl = platform::egl_renderer();
  if (!glx || !egl) GTEST_SKIP() << "GLX or EGL cannot tell here";
  EXPECT_EQ(*glx, platform::unified_memory_of(*egl).value_or(false)) << egl->renderer << " / " << egl->driver;
}

}  // namespace
}  // namespace rh::playback
