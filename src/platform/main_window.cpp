#include "platform/main_window.hpp"

#include <epoxy/gl.h>
#include <fmt/format.h>
#include <gdk/gdkwayland.h>

#include <algorithm>

namespace rh::platform {

namespace {

// Whether the display tells a monitor's work area apart from the whole monitor. Wayland has no
// way for a client to learn where the compositor's panels are.
bool tells_work_area(GdkDisplay* display) {
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) return false;
#endif
  return display != nullptr;
}

// The work area of the monitor a new window opens on: the primary one (else the first), less
// panels and docks; nothing when the display has no monitor.
std::optional<GdkRectangle> opening_work_area(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  return area;
}

}  // namespace

WindowFit fit_window(const WindowFit& wanted, int area_width, int area_height, int decoration_height) {
  WindowFit fit = wanted;
  const int room_width = std::max(1, area_width);
  const int room_height = std::max(1, area_height - decoration_height);
  fit.width = std::min(wanted.width, room_width);
  fit.height = std::min(wanted.height, room_height);
  // A smaller screen than the least size: the least size gives way, so the window still fits.
  fit.min_width = std::min(wanted.min_width, fit.width);
  fit.min_height = std::min(wanted.min_height, fit.height);
  return fit;
}

MainWindow::MainWindow(const MainWindowOptions& options, GtkWidget* content) : options_(options) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, options_.title.c_str());
  gtk_window_set_resizable(window_, options_.resizable);
  if (options_.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);

  // A transparent window where the screen can show it, so the page may let the video through.
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen); rgba && gdk_screen_is_composited(screen)) {
    gtk_widget_set_visual(GTK_WIDGET(window_), rgba);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  }

  header_ = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(header_), options_.title.c_str());
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header_), TRUE);
  gtk_window_set_titlebar(window_, header_);
  apply_opening_size();

  GtkWidget* overlay = gtk_overlay_new();
  video_ = GTK_GL_AREA(gtk_gl_area_new());
  // Connected after, so that a drawer connected later (the player) runs first and ends the
  // emission; this one paints the surface when nothing else does.
  g_signal_connect_after(video_, "render", G_CALLBACK(&MainWindow::on_render), this);
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(video_));
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), content);
  gtk_widget_set_hexpand(content, TRUE);
  gtk_widget_set_vexpand(content, TRUE);
  gtk_container_add(GTK_CONTAINER(window_), overlay);

  g_signal_connect(window_, "delete-event", G_CALLBACK(&MainWindow::on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&MainWindow::on_destroy), this);
}

void MainWindow::apply_opening_size() {
  WindowFit fit{options_.width, options_.height, options_.min_width, options_.min_height};
  if (auto area = opening_work_area(window_)) {
    // The header bar sits above the content, and the window's own frame around both. A hidden
    // widget asks for no room, so the header bar is measured shown.
    gtk_widget_show_all(header_);
    int header_height = 0;
    gtk_widget_get_preferred_height(header_, nullptr, &header_height);
    // Where the panels are unknown, the window keeps clear of one panel (at any edge) as well;
    // this also leaves room for the shadow that a compositor may place with the window.
    const int panels = tells_work_area(gtk_widget_get_display(GTK_WIDGET(window_))) ? 0 : kPanelAllowance;
    fit = fit_window(fit, area->width - 2 * kFrameAllowance - panels, area->height - 2 * kFrameAllowance - panels,
                     header_height);
  }
  gtk_window_set_default_size(window_, fit.width, fit.height);
  GdkGeometry limits{};
  limits.min_width = fit.min_width;
  limits.min_height = fit.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
}

MainWindow::~MainWindow() {
  if (!destroyed_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

void MainWindow::show() {
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  if (w->options_.on_close_requested) w->options_.on_close_requested();
  return FALSE;  // never vetoed: the window is destroyed
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  w->destroyed_ = true;
  if (w->options_.on_destroyed) w->options_.on_destroyed();
}

// Until the player draws here, the video surface is black.
gboolean MainWindow::on_render(GtkGLArea*, GdkGLContext*, gpointer) {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  return TRUE;
}

std::optional<NativeWindowHandle> MainWindow::native_handle(std::string& error) const {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk_window) {
    error = "the window has no native window yet";
    return std::nullopt;
  }
  const NativeWindowHandle handle = native_window_handle(gdk_window);
#ifdef GDK_WINDOWING_WAYLAND
  if (handle.empty() && GDK_IS_WAYLAND_WINDOW(gdk_window)) {
    error = "the window has no Wayland surface yet";
    return std::nullopt;
  }
#endif
  return handle;
}

void MainWindow::set_title_bar_colours(std::uint32_t caption_rgb, std::uint32_t text_rgb) {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  const std::string css = fmt::format(
      "headerbar.rh-title-bar {{ background: #{:06x}; color: #{:06x}; border-color: #{:06x}; box-shadow: none; }}\n"
      "headerbar.rh-title-bar .title, headerbar.rh-title-bar button {{ color: #{:06x}; }}\n",
      caption_rgb, text_rgb, caption_rgb, text_rgb);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(header_), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
  gtk_style_context_add_class(gtk_widget_get_style_context(header_), "rh-title-bar");
}

}  // namespace rh::platform
