/*
 * Scans GTK's top-level windows, keeping only visible normal windows; the active one wins at once,
 * else the first seen is kept.
 */
#include "platform/dialog_parent.hpp"

namespace rh::platform {

GtkWindow* dialog_parent() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* chosen = nullptr;
  for (GList* l = toplevels; l != nullptr; l = l->next) {
    auto* window = GTK_WINDOW(l->data);
    // Popups and hidden windows never become parents.
    if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL || !gtk_widget_get_visible(GTK_WIDGET(window)))
      continue;
    if (gtk_window_is_active(window)) {
      chosen = window;
      break;
    }
    if (chosen == nullptr) chosen = window;
  }
  g_list_free(toplevels);
  return chosen;
}

}  // namespace rh::platform
