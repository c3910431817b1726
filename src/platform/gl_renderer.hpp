#pragma once
// What the OpenGL renderer says about the GPU, for the player's choice of scaling options.
// Asked of Mesa's GLX_MESA_query_renderer where an X display answers it (no GL context
// needed), and otherwise through EGL: a context of its own with no window (a surfaceless or a
// 1 x 1 pbuffer one) reads the renderer's name and the driver's, which are then classified, so
// that a Wayland session without X comes to the same answer for the same GPU.

#include <optional>
#include <string>

namespace rh::platform {

// True when the default renderer shares its memory with the processor (an integrated GPU, an
// APU, a system-on-chip GPU, or a software renderer such as llvmpipe); nothing when neither
// GLX nor EGL can tell. Any thread: it opens connections of its own, and makes its EGL context
// current on a thread of its own, so the caller's current GL context is left as it was.
std::optional<bool> gl_renderer_unified_memory();

// The GLX answer alone: nothing without an X display ($DISPLAY unset or not answering) or
// without GLX_MESA_query_renderer (NVIDIA's driver).
std::optional<bool> glx_unified_memory();

// What an EGL context reports about its renderer.
struct EglRenderer {
  std::string renderer;  // GL_RENDERER, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)"
  std::string vendor;    // GL_VENDOR
  std::string driver;    // EGL_MESA_query_driver's name ("iris", "radeonsi", "swrast"); may be empty
};
// Nothing when no EGL display or context can be had.
std::optional<EglRenderer> egl_renderer();

// The memory architecture of a renderer by its names: software renderers, Intel's integrated
// GPUs, AMD's APUs and system-on-chip GPUs share memory; discrete Intel (Arc), AMD and NVIDIA
// GPUs do not. Nothing for a renderer it does not know (a virtual GPU, a translation layer).
std::optional<bool> unified_memory_of(const EglRenderer& renderer);

}  // namespace rh::platform
