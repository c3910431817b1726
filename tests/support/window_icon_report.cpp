/*
 * Reads the _NET_WM_ICON property of each visible X11 top-level window and reports every icon size
 * in it, and whether a 32 x 32 image equals the built-in icon. Windows that are not X11 are
 * skipped, so under Wayland the report stays empty with builtIn false.
 */
#include "support/window_icon_report.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "platform/window_icon.hpp"

namespace rh::test {

nlohmann::json window_icon_report() {
  nlohmann::json report{{"sizes", nlohmann::json::array()}, {"builtIn", false}};
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    GtkWidget* widget = GTK_WIDGET(w->data);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    if (!gtk_widget_get_visible(widget) || !gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) continue;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk_window));
    Atom property = XInternAtom(display, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, GDK_WINDOW_XID(gdk_window), property, 0, 1 << 20, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) != Success || !data)
      continue;
    // Cardinals (longs on the client side): width, height, then width * height ARGB values.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    const auto pixels = platform::built_in_icon_pixels();
    for (unsigned long i = 0; i + 2 <= count;) {
      const unsigned long width = values[i], height = values[i + 1];
      report["sizes"].push_back({width, height});
      // Compared only when all 1024 values lie within the data; builtIn keeps the result of the
      // last such image.
      if (width == 32 && height == 32 && i + 2 + 1024 <= count) {
        bool same = true;
        for (std::size_t p = 0; p < 1024 && same; ++p) {
          const unsigned long argb = values[i + 2 + p];
          const unsigned char* rgba = &pixels[p * 4];
          // ARGB bytes against the built-in RGBA: alpha with byte 3, red 0, green 1, blue 2.
          same = ((argb >> 24) & 0xff) == rgba[3] && ((argb >> 16) & 0xff) == rgba[0] &&
                 ((argb >> 8) & 0xff) == rgba[1] && (argb & 0xff) == rgba[2];
        }
        report["builtIn"] = same;
      }
      // A 16 x 16 image at 0 moves i to 2 + 256 = 258.
      i += 2 + width * height;
    }
    XFree(data);
  }
  g_list_free(windows);
  return report;
}

}  // namespace rh::test
