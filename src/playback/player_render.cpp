/*
 * Hands the drawing of a GtkGLArea to libmpv's OpenGL render API. attach_video_renderer creates a
 * VideoRenderer, which holds a reference to the surface and connects render, realize and unrealize
 * handlers. The render context is made in start if the surface is already realised, otherwise on
 * realize, and it is freed on unrealize or on destruction. libmpv's update callback posts an idle
 * source that queues a redraw on the main thread, and on_render draws into the area's bound
 * framebuffer. find_video_surface searches the visible toplevel windows depth-first for the first
 * GtkGLArea.
 */
#include "playback/player_render.hpp"

#include <epoxy/gl.h>
#include <epoxy/glx.h>
#include <epoxy/egl.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <mpv/render_gl.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/log.hpp"

namespace rh::playback {

namespace {

void* get_proc_address(void*, const char* name) {
  GdkDisplay* display = gdk_display_get_default();
  // On an X11 display with a current GLX context the entry points come from GLX; in every other
  // case they come from EGL.
  if (display && GDK_IS_X11_DISPLAY(display) && glXGetCurrentContext() != nullptr)
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

GtkGLArea* find_gl_area(GtkWidget* widget) {
  if (GTK_IS_GL_AREA(widget)) return GTK_GL_AREA(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkGLArea* found = nullptr;
  // The search is depth-first, and the first GtkGLArea found ends it. Only the list itself is
  // freed, not the widgets it names.
  for (GList* c = children; c && !found; c = c->next) found = find_gl_area(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

// Posted from libmpv's threads: asks the toolkit for a redraw on the main thread. The idle
// source holds its own reference to the surface.
gboolean queue_render(gpointer area) {
  gtk_gl_area_queue_render(GTK_GL_AREA(area));
  return G_SOURCE_REMOVE;
}

void on_mpv_update(void* area) {
  // G_PRIORITY_HIGH_IDLE runs the redraw ahead of idle sources at the default priority.
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, &queue_render, g_object_ref(area), g_object_unref);
}

class VideoRenderer {
 public:
  VideoRenderer(mpv_handle* mpv, GtkGLArea* area) : mpv_(mpv), area_(GTK_GL_AREA(g_object_ref(area))) {
    // The window's own handler (connected after) paints the surface black; this one runs
    // first and ends the emission by returning true.
    render_handler_ = g_signal_connect(area_, "render", G_CALLBACK(&VideoRenderer::on_render), this);
    unrealize_handler_ = g_signal_connect(area_, "unrealize", G_CALLBACK(&VideoRenderer::on_unrealize), this);
    realize_handler_ = g_signal_connect(area_, "realize", G_CALLBACK(&VideoRenderer::on_realize), this);
  }

  // Creates the render context now when the surface is realised (else on realize).
  bool start() {
    // When the surface is not realised yet, start returns false and on_realize creates the context
    // later.
    if (gtk_widget_get_realized(GTK_WIDGET(area_))) create_context();
    return context_ != nullptr;
  }

  ~VideoRenderer() {
    // The handlers are disconnected before the context is freed, so that none of them can call
    // into this object once it is gone.
    for (gulong h : {render_handler_, realize_handler_, unrealize_handler_})
      if (h) g_signal_handler_disconnect(area_, h);
    free_context();
    g_object_unref(area_);
  }

  VideoRenderer(const VideoRenderer&) = delete;
  VideoRenderer& operator=(const VideoRenderer&) = delete;

 private:
  // The surface's OpenGL context is made current first, as the render API requires.
  void create_context() {
    gtk_gl_area_make_current(area_);
    if (GError* error = gtk_gl_area_get_error(area_))
      throw std::runtime_error(std::string("no OpenGL context: ") + error->message);
    mpv_opengl_init_params gl{&get_proc_address, nullptr};
    int advanced_control = 0;
    std::vector<mpv_render_param> params = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced_control},
    };
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(area_));
    if (GDK_IS_X11_DISPLAY(display))
      params.push_back({MPV_RENDER_PARAM_X11_DISPLAY, gdk_x11_display_get_xdisplay(display)});
    // The parameter list must end with MPV_RENDER_PARAM_INVALID; the X11 display entry is pushed
    // before it, and only on X11.
    params.push_back({MPV_RENDER_PARAM_INVALID, nullptr});
    if (const int code = mpv_render_context_create(&context_, mpv_, params.data()); code < 0) {
      // Reset so that free_context never touches a context that libmpv refused.
      context_ = nullptr;
      throw std::runtime_error(std::string("libmpv refused the render context: ") + mpv_error_string(code));
    }
    // The area is the callback's argument, and on_mpv_update takes a reference per call. A first
    // render is queued at once.
    mpv_render_context_set_update_callback(context_, &on_mpv_update, area_);
    gtk_gl_area_queue_render(area_);
  }

  void free_context() {
    if (!context_) return;
    // The GL context is made current only while the surface is realised. The update callback is
    // cleared first, so libmpv posts no more redraws for a context that is being freed.
    if (gtk_widget_get_realized(GTK_WIDGET(area_))) gtk_gl_area_make_current(area_);
    mpv_render_context_set_update_callback(context_, nullptr, nullptr);
    mpv_render_context_free(context_);
    context_ = nullptr;
  }

  static void on_realize(GtkWidget*, gpointer self) {
    auto* r = static_cast<VideoRenderer*>(self);
    // A context that already exists is kept.
    if (r->context_) return;
    try {
      r->create_context();
    } catch (const std::exception& e) {
      // An exception cannot leave a GTK signal handler, so it is logged here; on_render then keeps
      // clearing the area to black.
      log::err("[Player] The video surface cannot be used: {}", e.what());
    }
  }

  // The window is going away (the program is closing): playback ends first, so that losing
  // the video output is not reported as a failed playback.
  static void on_unrealize(GtkWidget*, gpointer self) {
    auto* r = static_cast<VideoRenderer*>(self);
    if (r->context_) {
      (void)mpv_set_property_string(r->mpv_, "force-window", "no");
      const char* stop[] = {"stop", nullptr};
      (void)mpv_command(r->mpv_, stop);
    }
    r->free_context();
  }

  static gboolean on_render(GtkGLArea* area, GdkGLContext*, gpointer self) {
    auto* r = static_cast<VideoRenderer*>(self);
    // Without a context the area is cleared to black, and TRUE stops the window's own handler.
    if (!r->context_) {
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      return TRUE;
    }
    GLint fbo = 0;
    // GtkGLArea draws into its own framebuffer, so the one currently bound is passed on. The sizes
    // are in device pixels: 800x450 at scale 2 gives 1600x900.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(area));
    mpv_opengl_fbo target{static_cast<int>(fbo), gtk_widget_get_allocated_width(GTK_WIDGET(area)) * scale,
                          gtk_widget_get_allocated_height(GTK_WIDGET(area)) * scale, 0};
    int flip_y = 1;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flip_y},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(r->context_, params);
    return TRUE;
  }

  mpv_handle* mpv_;
  GtkGLArea* area_;                        // referenced while the renderer lives
  mpv_render_context* context_ = nullptr;  // main thread
  gulong render_handler_ = 0, realize_handler_ = 0, unrealize_handler_ = 0;
};

}  // namespace

GtkGLArea* find_video_surface() {
  if (gtk_main_level() == 0) return nullptr;
  GList* windows = gtk_window_list_toplevels();
  GtkGLArea* found = nullptr;
  for (GList* w = windows; w && !found; w = w->next)
    if (gtk_widget_get_visible(GTK_WIDGET(w->data))) found = find_gl_area(GTK_WIDGET(w->data));
  g_list_free(windows);
  return found;
}

std::shared_ptr<void> attach_video_renderer(mpv_handle* mpv, GtkGLArea* surface, bool& context_created) {
  // Returned as shared_ptr<void>, so callers hold it without knowing the type. Dropping the last
  // share runs the destructor, which frees the context.
  auto renderer = std::make_shared<VideoRenderer>(mpv, surface);
  // If start throws, the renderer just made is destroyed during unwinding, which disconnects its
  // handlers.
  context_created = renderer->start();
  return renderer;
}

}  // namespace rh::playback
