#pragma once
// What the OpenGL renderer of the X display says about the GPU, for the player's choice of
// scaling options. Asked of Mesa's GLX_MESA_query_renderer, which needs no GL context.

#include <optional>

namespace rh::platform {

// True when the default renderer shares its memory with the processor (an integrated GPU, an
// APU, or a software renderer); nothing when the renderer cannot tell: no X display ($DISPLAY
// unset, a Wayland session without Xwayland), or a driver without GLX_MESA_query_renderer
// (NVIDIA's). Any thread: it opens a display connection of its own.
std::optional<bool> gl_renderer_unified_memory();

}  // namespace rh::platform
