#pragma once
// The window that a dialog of the program belongs to. Main thread only.

#include <gtk/gtk.h>

namespace rh::platform {

// The active visible top-level window, else the first visible one; null when there is none.
GtkWindow* dialog_parent();

}  // namespace rh::platform
