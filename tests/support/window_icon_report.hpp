#pragma once
// For the window tests: the icons of the program's visible windows as an X11 window manager
// reads them (_NET_WM_ICON). Kept apart from the tests, since Xlib's macros clash with
// GoogleTest's names.

#include <nlohmann/json.hpp>

namespace rh::test {

// {"sizes": [[w, h], ...], "builtIn": whether the 32 x 32 image is the program's built-in
// icon}. Main thread.
nlohmann::json window_icon_report();

}  // namespace rh::test
