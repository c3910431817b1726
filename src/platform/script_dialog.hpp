#pragma once
// The page's alert, confirm and prompt boxes (and the leave-page question) shown as the
// program's own dialogs: a message dialog over the window, titled with the program's name.
// WebKit's own boxes are titled "JavaScript - " and the page's address. Main thread only.

#include <webkit2/webkit2.h>

#include <string>

namespace rh::platform {

// From now on, every script dialog of `view` is shown by the program, titled `title`.
void show_script_dialogs_as_own(WebKitWebView* view, std::string title);

}  // namespace rh::platform
