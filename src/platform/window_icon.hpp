#pragma once
// The program's identity on the desktop: the name the desktop matches with the installed
// desktop entry (Wayland's app id, X11's window class), and the window icon built into the
// program (the logo, 32 x 32 RGBA), so the window shows it even when nothing is installed.

#include <gtk/gtk.h>

#include <span>
#include <string_view>

namespace rh::platform {

// Names the program after `app_id` (the desktop entry's name without ".desktop") and
// `display_name`. Call before GTK is initialised.
void set_desktop_identity(std::string_view app_id, std::string_view display_name);

// The built-in icon's pixels: 32 x 32, RGBA, rows top to bottom (4,096 bytes).
std::span<const unsigned char> built_in_icon_pixels();

// Makes the built-in icon the icon of every window created afterwards. Call after GTK is
// initialised, before the window is made.
void use_built_in_window_icon();

}  // namespace rh::platform
