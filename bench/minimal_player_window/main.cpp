// The smallest window of the program's layout that plays a video: a GTK window with a header
// bar, and in it a GtkOverlay with a GtkGLArea that libmpv draws into (render API) under a
// transparent WebKit page with one magenta block. It plays the file named on its command line
// as soon as the page has loaded, as the program does when its page asks.
// bench_player_window measures the program against it.
//
//   minimal_player_window FILE

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <mpv/client.h>
#include <mpv/render_gl.h>
#include <webkit2/webkit2.h>

#include <clocale>
#include <cstdio>

namespace {

// The transparent html and body let the GL area below show through everywhere except the 240×240
// block.
constexpr const char* kPage =
    "<!doctype html><html style='background:transparent'><body style='background:transparent;margin:0'>"
    "<div style='position:fixed;left:0;top:0;width:240px;height:240px;background:#ff00ff'></div></body></html>";

// State shared by the callbacks below, all of which run on the GTK main loop except on_mpv_update,
// which only posts work to it.
mpv_handle* mpv = nullptr;
mpv_render_context* render_context = nullptr;
const char* file = nullptr;
bool page_loaded = false;

// The render context and the page load can finish in either order; both handlers call this, and
// the first arrival returns early, so the file is loaded only once both are ready.
void play_when_ready() {
  if (!render_context || !page_loaded) return;
  const char* load[] = {"loadfile", file, nullptr};
  // Asynchronous, so the GTK main loop is not blocked while mpv opens the file.
  mpv_command_async(mpv, 0, load);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  page_loaded = true;
  play_when_ready();
}

// Resolves GL functions through GLX when a GLX context is current, otherwise through EGL, matching
// whichever backend the GdkGLContext uses.
void* get_proc_address(void*, const char* name) {
  if (glXGetCurrentContext() != nullptr)
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

// Returning G_SOURCE_REMOVE makes each idle source run only once.
gboolean queue_render(gpointer area) {
  gtk_gl_area_queue_render(GTK_GL_AREA(area));
  return G_SOURCE_REMOVE;
}

// libmpv may call its update callback from its own threads, so this only schedules a render on the
// GTK main loop.
void on_mpv_update(void* area) { g_idle_add(&queue_render, area); }

void on_realize(GtkGLArea* area, gpointer) {
  // The area's GL context must be current while mpv creates its render context, so mpv sets up
  // against that context.
  gtk_gl_area_make_current(area);
  mpv_opengl_init_params gl{&get_proc_address, nullptr};
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
      {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
      {MPV_RENDER_PARAM_X11_DISPLAY, gdk_x11_display_get_xdisplay(gtk_widget_get_display(GTK_WIDGET(area)))},
      {MPV_RENDER_PARAM_INVALID, nullptr}};
  if (mpv_render_context_create(&render_context, mpv, params) < 0) {
    std::fprintf(stderr, "no render context\n");
    return;
  }
  // Set only after a render context exists; from here on mpv's new frames trigger area redraws.
  mpv_render_context_set_update_callback(render_context, &on_mpv_update, area);
  play_when_ready();
}

gboolean on_render(GtkGLArea* area, GdkGLContext*, gpointer) {
  if (!render_context) return FALSE;
  GLint fbo = 0;
  // GtkGLArea draws into its own framebuffer, not framebuffer 0, so the one bound now is passed to
  // mpv.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
  // mpv needs device pixels: an area allocated 1280 logical pixels wide at scale 2 is drawn 2560
  // pixels wide.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(area));
  mpv_opengl_fbo target{fbo, gtk_widget_get_allocated_width(GTK_WIDGET(area)) * scale,
                        gtk_widget_get_allocated_height(GTK_WIDGET(area)) * scale, 0};
  int flip_y = 1;
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_OPENGL_FBO, &target}, {MPV_RENDER_PARAM_FLIP_Y, &flip_y}, {MPV_RENDER_PARAM_INVALID, nullptr}};
  mpv_render_context_render(render_context, params);
  // TRUE tells GtkGLArea that this frame has been drawn.
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: minimal_player_window FILE\n");
    return 2;
  }
  file = argv[1];
  gtk_init(&argc, &argv);
  // gtk_init sets the locale from the environment; libmpv needs the C numeric locale, so it is
  // reset before mpv_create.
  std::setlocale(LC_NUMERIC, "C");
  mpv = mpv_create();
  // The libmpv output draws only through the render API, and the null audio output keeps the run
  // silent.
  mpv_set_option_string(mpv, "vo", "libmpv");
  mpv_set_option_string(mpv, "ao", "null");
  if (!mpv || mpv_initialize(mpv) < 0) return 1;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  GtkWidget* header = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(header), "Minimal");
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header), TRUE);
  gtk_window_set_titlebar(GTK_WINDOW(window), header);

  GtkWidget* overlay = gtk_overlay_new();
  GtkWidget* area = gtk_gl_area_new();
  // realize creates the render context and render draws each frame, so the area never draws before
  // the context exists.
  g_signal_connect(area, "realize", G_CALLBACK(&on_realize), nullptr);
  g_signal_connect(area, "render", G_CALLBACK(&on_render), nullptr);
  gtk_container_add(GTK_CONTAINER(overlay), area);
  GtkWidget* view = webkit_web_view_new();
  GdkRGBA transparent{0, 0, 0, 0};
  // The view's own background is cleared too, so the page's transparent body reveals the GL area.
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &transparent);
  // Connected before the load starts, so the finished event cannot be missed.
  g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, nullptr);
  gtk_widget_set_hexpand(view, TRUE);  // as the program's window sets its page
  gtk_widget_set_vexpand(view, TRUE);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), view);
  gtk_container_add(GTK_CONTAINER(window), overlay);
  // Closing the window ends gtk_main, and main returns.
  g_signal_connect(window, "destroy", G_CALLBACK(&gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
