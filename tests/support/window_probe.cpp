/*
 * Answers window test commands by looking at the program's GTK top-level windows directly.
 * visible_windows picks visible top-levels by a predicate. The dialog and geometry commands wait
 * for their window through poll, a 100 ms timer on the default main loop that calls its check
 * until the check replies or a minute has passed.
 */
#include "support/window_probe.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace rh::test {

namespace {

// The list from gtk_window_list_toplevels is freed here without holding the windows, so the
// pointers returned are used at once in the same callback.
template <class Match>
std::vector<GtkWindow*> visible_windows(Match match) {
  std::vector<GtkWindow*> found;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next)
    if (gtk_widget_get_visible(GTK_WIDGET(l->data)) && match(GTK_WINDOW(l->data))) found.push_back(GTK_WINDOW(l->data));
  g_list_free(toplevels);
  return found;
}

json::Value box(const GdkRectangle& r) {
  return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

// g_object_get hands back its own copy of a string property, freed here; a null value becomes "".
std::string property_text(GObject* object, const char* name) {
  gchar* value = nullptr;
  g_object_get(object, name, &value, nullptr);
  std::string text = value ? value : "";
  g_free(value);
  return text;
}

// Polls on the main loop until `ready` answers (it returns true once it has replied) or a
// minute has passed, then tells `give_up`.
void poll(std::function<bool()> ready, std::function<void()> give_up) {
  // Heap state passed to the timer. Whichever branch removes the source deletes it, so it lives
  // exactly as long as the polling. The deadline is fixed when poll is called.
  struct Poll {
    std::function<bool()> ready;
    std::function<void()> give_up;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  };
  g_timeout_add(
      100,
      +[](gpointer data) -> gboolean {
        auto* p = static_cast<Poll*>(data);
        if (p->ready()) {
          delete p;
          return G_SOURCE_REMOVE;
        }
        // Before the deadline the timer simply runs again; only after it does give_up run, once.
        if (std::chrono::steady_clock::now() < p->deadline) return G_SOURCE_CONTINUE;
        p->give_up();
        delete p;
        return G_SOURCE_REMOVE;
      },
      new Poll{std::move(ready), std::move(give_up)});
}

}  // namespace

std::vector<shell::ShellCommand> window_probe_commands() {
  return {
      {"test:open_dialogs",
       [](const shell::AppHandle&, shell::Invocation call) {
         const auto files = visible_windows([](GtkWindow* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
         const auto messages = visible_windows([](GtkWindow* w) { return GTK_IS_MESSAGE_DIALOG(w); });
         call.reply(shell::Reply::resolve(
             json::Value{{"file_dialogs", files.size()}, {"message_dialogs", messages.size()}}));
       }},
      {"test:answer_message_dialog",
       [](const shell::AppHandle&, shell::Invocation call) {
         // The reply is copied out because the polling callbacks outlive this handler's
         // invocation.
         auto reply = call.reply;
         const json::Value& args = call.body.json;
         const bool ok = args.is_object() && args.value("accept", false);
         poll(
             [reply, ok] {
               const auto dialogs = visible_windows([](GtkWindow* w) { return GTK_IS_MESSAGE_DIALOG(w); });
               if (dialogs.empty()) return false;
               GObject* dialog = G_OBJECT(dialogs.front());
               GtkWindow* over = gtk_window_get_transient_for(GTK_WINDOW(dialog));
               const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
               // All of this is read before gtk_dialog_response, so the report shows the dialog as
               // it was when answered.
               json::Value seen{{"text", property_text(dialog, "text")},
                                {"secondary", property_text(dialog, "secondary-text")},
                                {"title", title ? title : ""},
                                {"modal_over_main", gtk_window_get_modal(GTK_WINDOW(dialog)) && over &&
                                                        !GTK_IS_DIALOG(over)}};
               // Any arguments other than {accept: true} answer with close.
               gtk_dialog_response(GTK_DIALOG(dialog), ok ? GTK_RESPONSE_OK : GTK_RESPONSE_CLOSE);
               reply(shell::Reply::resolve(std::move(seen)));
               return true;
             },
             [reply] { reply(shell::Reply::reject("no message dialog")); });
       }},
      {"test:window_geometry",
       [](const shell::AppHandle&, shell::Invocation call) {
         auto reply = call.reply;
         poll(
             [reply] {
               // A normal top-level that is not a dialog counts as the main window; the first one
               // found is reported.
               const auto mains = visible_windows([](GtkWindow* w) {
                 return gtk_window_get_window_type(w) == GTK_WINDOW_TOPLEVEL && !GTK_IS_DIALOG(w);
               });
               if (mains.empty()) return false;
               GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(mains.front()));
               // Waits until GDK shows the window, so the frame and monitor are those of the
               // window on the screen.
               if (!window || !gdk_window_is_viewable(window)) return false;
               GdkRectangle frame{};
               // Frame extents include the window manager's decorations, unlike the window's own
               // size.
               gdk_window_get_frame_extents(window, &frame);
               GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(window), window);
               GdkRectangle geometry{}, workarea{};
               gdk_monitor_get_geometry(monitor, &geometry);
               gdk_monitor_get_workarea(monitor, &workarea);
               reply(shell::Reply::resolve(
                   json::Value{{"frame", box(frame)}, {"monitor", box(geometry)}, {"workarea", box(workarea)}}));
               return true;
             },
             [reply] { reply(shell::Reply::reject("no main window")); });
       }},
  };
}

}  // namespace rh::test
