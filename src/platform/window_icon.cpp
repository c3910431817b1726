#include "platform/window_icon.hpp"

#include <string>

#include "platform/gobject_ptr.hpp"
#include "platform/window_icon_pixels.hpp"

namespace rh::platform {

namespace {
constexpr int kIconSize = 32;
}

void set_desktop_identity(std::string_view app_id, std::string_view display_name) {
  const std::string id(app_id);
  // GTK takes the Wayland app id and the X11 WM_CLASS from these; the desktop matches either
  // with the desktop entry of the same name, which carries the installed icons.
  g_set_prgname(id.c_str());
  gdk_set_program_class(id.c_str());
  g_set_application_name(std::string(display_name).c_str());
}

std::span<const unsigned char> built_in_icon_pixels() { return kWindowIconPixels; }

void use_built_in_window_icon() {
  const auto pixels = built_in_icon_pixels();
  static_assert(sizeof(kWindowIconPixels) == kIconSize * kIconSize * 4);
  // The pixbuf reads the static table in place; nothing to free with it.
  GObjectPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, kIconSize, kIconSize,
                                                      kIconSize * 4, nullptr, nullptr));
  gtk_window_set_default_icon(icon.get());  // GTK keeps its own reference
}

}  // namespace rh::platform
