/*
 * Tells whether the GPU shares memory with the processor. gl_renderer_unified_memory asks
 * glx_unified_memory first, which opens an X connection of its own and reads Mesa's unified-memory
 * flag. Only when that gives nothing does it run the EGL probe on a separate thread through
 * egl_renderer and classify the names it read with unified_memory_of. The probe keeps everything
 * it creates in an EglSession, so the display, context and surface are released on every return.
 * The classification lowers all names once and tests families in a fixed order: software,
 * system-on-chip, Intel, AMD, NVIDIA; the first family that matches decides.
 */
#include "platform/gl_renderer.hpp"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <future>
#include <memory>
#include <string_view>

#include "core/ascii_case.hpp"

namespace rh::platform {

namespace {

// Lets unique_ptr close the X connection on each return of glx_unified_memory.
struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// Compares whole space-separated tokens, so a name that is only the start of a longer extension
// name does not count; a null list gives false.
bool has_extension(const char* list, std::string_view name) {
  if (!list) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const auto space = rest.find(' ');
    if (rest.substr(0, space) == name) return true;
    // No space left means the last token was just compared.
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return false;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return contains(text, p); });
}

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), text) != names.end();
}

// Mesa names an AMD renderer with its chip's code name in parentheses ("AMD Radeon Graphics
// (renoir, LLVM 15.0.6, DRM 3.49, ...)"); these are the chips built into processors.
bool is_amd_apu_chip(std::string_view renderer) {
  // The chip is the text from the first '(' up to the next ',' or ')', so "AMD Radeon Graphics
  // (renoir, LLVM ...)" gives "renoir" and "(navi21, ...)" gives a discrete chip and false; a
  // renderer with no '(' is never an APU.
  const auto open = renderer.find('(');
  if (open == std::string_view::npos) return false;
  std::string_view rest = renderer.substr(open + 1);
  const std::string_view chip = rest.substr(0, rest.find_first_of(",)"));
  return is_one_of(chip, {"kaveri", "kabini", "mullins", "carrizo", "stoney", "raven", "raven2", "renoir", "vangogh",
                          "rembrandt", "raphael_mendocino", "mendocino", "raphael", "phoenix", "gfx1036", "gfx1037",
                          "gfx1103_r1", "gfx1103_r2", "gfx1150", "palm", "sumo", "sumo2", "aruba"});
}

// Owns what the EGL probe made, and undoes it on every path.
struct EglSession {
  EGLDisplay display = EGL_NO_DISPLAY;
  bool terminate = false;  // the display was made here (a surfaceless one) and is ended here
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;

  ~EglSession() {
    if (display == EGL_NO_DISPLAY) return;
    // Unbinds the context from this thread first, so the surface and context can be destroyed.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    if (terminate) eglTerminate(display);
    // Frees the EGL state of the probe's thread.
    eglReleaseThread();
  }
};

// An empty string when glGetString returns null.
std::string gl_text(GLenum name) {
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  return text ? text : "";
}

// Runs on a thread of its own (see egl_renderer).
std::optional<EglRenderer> read_egl_renderer() {
  EglSession s;
  // A surfaceless display needs no window system at all; the default display otherwise.
  if (has_extension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_MESA_platform_surfaceless")) {
    s.display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    s.terminate = s.display != EGL_NO_DISPLAY;
  }
  if (s.display == EGL_NO_DISPLAY) s.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (s.display == EGL_NO_DISPLAY) return std::nullopt;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(s.display, &major, &minor)) {
    // Cleared so the destructor neither unbinds nor terminates a display that was never
    // initialised.
    s.display = EGL_NO_DISPLAY;
    return std::nullopt;
  }
  // After a successful initialise the session ends the display, the default one included.
  s.terminate = true;
  const char* extensions = eglQueryString(s.display, EGL_EXTENSIONS);

  EglRenderer out;
  if (has_extension(extensions, "EGL_MESA_query_driver")) {
    // Looked up by hand: the dispatch layer looks for it on the current display, and there is
    // none yet.
    using DriverName = const char* (*)(EGLDisplay);
    if (auto driver_name = reinterpret_cast<DriverName>(eglGetProcAddress("eglGetDisplayDriverName"))) {
      if (const char* driver = driver_name(s.display)) out.driver = driver;
    }
  }

  const bool surfaceless = has_extension(extensions, "EGL_KHR_surfaceless_context");
  // Desktop GL is tried first, then OpenGL ES; the first API that gets a current context ends the
  // loop.
  for (const EGLenum api : {EGLenum(EGL_OPENGL_API), EGLenum(EGL_OPENGL_ES_API)}) {
    if (!eglBindAPI(api)) continue;
    const EGLint renderable = api == EGL_OPENGL_API ? EGL_OPENGL_BIT : EGL_OPENGL_ES2_BIT;
    const std::array<EGLint, 5> config_attributes = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                                     renderable, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // A failed choice counts as no config; a context may still be made without one where
    // EGL_KHR_no_config_context exists.
    if (!eglChooseConfig(s.display, config_attributes.data(), &config, 1, &count) || count < 1) config = nullptr;
    if (!config && !has_extension(extensions, "EGL_KHR_no_config_context")) continue;
    const std::array<EGLint, 3> es_attributes = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    // An ES context asks for version 2; desktop GL gets the default attributes.
    s.context = eglCreateContext(s.display, config, EGL_NO_CONTEXT,
                                 api == EGL_OPENGL_ES_API ? es_attributes.data() : nullptr);
    if (s.context == EGL_NO_CONTEXT) continue;
    // A pbuffer is made only where surfaceless contexts are not supported; with no config as well,
    // the test below fails and the attempt is undone.
    if (!surfaceless && config) {
      const std::array<EGLint, 5> size = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
      s.surface = eglCreatePbufferSurface(s.display, config, size.data());
    }
    if ((surfaceless || s.surface != EGL_NO_SURFACE) &&
        eglMakeCurrent(s.display, s.surface, s.surface, s.context)) {
      out.renderer = gl_text(GL_RENDERER);
      out.vendor = gl_text(GL_VENDOR);
      break;
    }
    // The failed attempt is destroyed and its fields reset, so the next API starts clean and the
    // destructor destroys nothing twice.
    if (s.surface != EGL_NO_SURFACE) eglDestroySurface(s.display, s.surface);
    eglDestroyContext(s.display, s.context);
    s.surface = EGL_NO_SURFACE;
    s.context = EGL_NO_CONTEXT;
  }
  // A driver name alone is enough, even when no context could be made current.
  if (out.renderer.empty() && out.driver.empty()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<bool> glx_unified_memory() {
  const char* name = std::getenv("DISPLAY");
  // An unset or empty DISPLAY means no X server to ask.
  if (!name || !*name) return std::nullopt;
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(name));
  if (!display) return std::nullopt;
  const int screen = DefaultScreen(display.get());
  int error_base = 0, event_base = 0;
  if (!glXQueryExtension(display.get(), &error_base, &event_base)) return std::nullopt;
  if (!has_extension(glXQueryExtensionsString(display.get(), screen), "GLX_MESA_query_renderer")) {
    return std::nullopt;
  }
  unsigned int value = 0;
  // Asks about renderer 0 of the default screen; a nonzero flag means unified memory.
  if (!glXQueryRendererIntegerMESA(display.get(), screen, 0, GLX_RENDERER_UNIFIED_MEMORY_ARCHITECTURE_MESA, &value)) {
    return std::nullopt;
  }
  return value != 0;
}

std::optional<EglRenderer> egl_renderer() {
  // The context is made current on a thread of its own: the caller (the GTK main thread at
  // start-up) keeps whatever GL context it has current.
  try {
    // std::launch::async forces a new thread and get() waits for it; a thread that cannot be
    // started throws, and that, like any exception of the probe, becomes nothing.
    return std::async(std::launch::async, read_egl_renderer).get();
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<bool> unified_memory_of(const EglRenderer& r) {
  // Lowered so every match ignores case; "Mesa Intel(R) Arc(tm) A770" becomes "mesa intel(r)
  // arc(tm) a770", which contains "arc(" and so gives false below.
  const std::string renderer = ascii_lowered(r.renderer);
  const std::string vendor = ascii_lowered(r.vendor);
  const std::string driver = ascii_lowered(r.driver);
  // Software renderers draw in the processor's memory.
  if (is_one_of(driver, {"swrast", "kms_swrast"}) ||
      contains_any(renderer, {"llvmpipe", "softpipe", "software rasterizer", "swr (", "lavapipe"})) {
    return true;
  }
  // GPUs of a system on a chip.
  if (is_one_of(driver, {"panfrost", "panthor", "lima", "v3d", "vc4", "freedreno", "msm", "etnaviv", "asahi",
                         "tegra"}) ||
      contains_any(renderer, {"mali", "adreno", "v3d", "vc4", "vivante", "apple m", "tegra", "powervr"})) {
    return true;
  }
  // Reached only when no software or system-on-chip name matched, and tested before AMD, so an
  // Intel name decides even if an AMD name also appears.
  if (is_one_of(driver, {"iris", "i965", "crocus", "i915"}) || contains(vendor, "intel") ||
      contains(renderer, "intel")) {
    // Intel's discrete cards (DG1, Arc) have memory of their own.
    return !contains_any(renderer, {"arc(", " arc ", "(dg1", "(dg2", "(bmg"});
  }
  if (is_one_of(driver, {"radeonsi", "r600", "radeon", "amdgpu"}) || contains(vendor, "amd") ||
      contains(vendor, "ati technologies") || contains(renderer, "radeon")) {
    return is_amd_apu_chip(renderer);
  }
  // NVIDIA is always discrete here; anything else unmatched gives nothing.
  if (is_one_of(driver, {"nouveau", "nvidia"}) || contains(vendor, "nvidia")) return false;
  return std::nullopt;
}

std::optional<bool> gl_renderer_unified_memory() {
  // The GLX answer wins; EGL is asked only when GLX gives nothing.
  if (auto answer = glx_unified_memory()) return answer;
  if (auto renderer = egl_renderer()) return unified_memory_of(*renderer);
  return std::nullopt;
}

}  // namespace rh::platform
