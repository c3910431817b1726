#include "platform/gl_renderer.hpp"

#include <epoxy/glx.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace rh::platform {

namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

bool has_extension(const char* list, std::string_view name) {
  if (!list) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const auto space = rest.find(' ');
    if (rest.substr(0, space) == name) return true;
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return false;
}

}  // namespace

std::optional<bool> gl_renderer_unified_memory() {
  const char* name = std::getenv("DISPLAY");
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
  if (!glXQueryRendererIntegerMESA(display.get(), screen, 0, GLX_RENDERER_UNIFIED_MEMORY_ARCHITECTURE_MESA, &value)) {
    return std::nullopt;
  }
  return value != 0;
}

}  // namespace rh::platform
