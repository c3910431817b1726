#pragma once
// Drawing the player into the window: libmpv's render API (OpenGL) into the GtkGLArea that lies
// under the transparent page. Main thread only.

#include <memory>

#include <mpv/client.h>

typedef struct _GtkGLArea GtkGLArea;  // NOLINT: GTK's own declaration

namespace rh::playback {

// The main window's video surface while the toolkit's main loop runs; null otherwise (the
// headless bridge has no toolkit and no window).
GtkGLArea* find_video_surface();

// Takes over the drawing of `surface` for the player `mpv` (initialised, with vo=libmpv). The
// render context is created at once when the surface is realised, else when it is; frames are
// drawn on the main thread when libmpv says a new one is ready. The returned object keeps the
// render context; dropping it (main thread) frees the context before the player goes.
// Throws std::runtime_error when the surface has no OpenGL context or libmpv refuses it.
// `context_created` tells whether the render context exists on return.
std::shared_ptr<void> attach_video_renderer(mpv_handle* mpv, GtkGLArea* surface, bool& context_created);

}  // namespace rh::playback
