/*
 * Answers test:click. It walks the visible toplevel windows depth first, in order, to the first
 * web view. It turns the view's position into screen coordinates, adds the requested offset, and
 * moves and clicks the pointer with xdotool on a separate thread, which then sends the reply.
 */
#include "support/page_click.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <thread>

#include "support/run_program.hpp"

namespace rh::test {

namespace {

GtkWidget* find_web_view(GtkWidget* widget) {
  // Depth-first search that returns the first web view found, in child order; the child list is
  // freed after the walk.
  if (WEBKIT_IS_WEB_VIEW(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* c = children; c && !found; c = c->next) found = find_web_view(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

GtkWidget* the_web_view() {
  GtkWidget* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l && !found; l = l->next)
    if (gtk_widget_get_visible(GTK_WIDGET(l->data))) found = find_web_view(GTK_WIDGET(l->data));
  g_list_free(toplevels);
  return found;
}

}  // namespace

shell::ShellCommand page_click_command() {
  return {"test:click", [](const shell::AppHandle&, shell::Invocation call) {
            GtkWidget* view = the_web_view();
            GdkWindow* window = view ? gtk_widget_get_window(view) : nullptr;
            if (!window) return call.reply(shell::Reply::reject("no web view on screen"));
            int x = 0, y = 0;
            // The origin is the GdkWindow's position on the screen, which xdotool's coordinates
            // are relative to.
            gdk_window_get_origin(window, &x, &y);
            // A widget without its own GdkWindow draws into its parent's, so its allocation is its
            // offset inside that window and must be added.
            if (!gtk_widget_get_has_window(view)) {
              GtkAllocation allocation;
              gtk_widget_get_allocation(view, &allocation);
              x += allocation.x;
              y += allocation.y;
            }
            const json::Value& args = call.body.json;
            // Missing coordinates count as 0; fractional ones are truncated toward zero.
            x += static_cast<int>(args.value("x", 0.0));
            y += static_cast<int>(args.value("y", 0.0));
            // Off the main thread: the main loop must go on to take the click.
            std::thread([x, y, reply = std::move(call.reply)] {
              // --sync waits until the pointer has arrived before clicking; a nonzero status
              // becomes the rejection message.
              const int status = run_program({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y),
                                              "click", "1"});
              reply(status == 0 ? shell::Reply::resolve(nullptr)
                                : shell::Reply::reject("xdotool failed with status " + std::to_string(status)));
            }).detach();
          }};
}

}  // namespace rh::test
