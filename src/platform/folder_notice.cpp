/*
 * Shows a non-modal info dialog over the program's window that states a folder's path, makes the
 * path text selectable for copying, and lets the dialog destroy itself on any response.
 */
#include "platform/folder_notice.hpp"

#include <gtk/gtk.h>

#include <string>

#include "platform/dialog_parent.hpp"

namespace rh::platform {

namespace {

constexpr const char* kTitle = "Open Folder";
constexpr const char* kText = "No file manager could open this folder";

// The message's secondary text, selectable so that the path can be copied.
void make_selectable(GtkWidget* dialog) {
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* c = children; c; c = c->next)
    if (GTK_IS_LABEL(c->data)) gtk_label_set_selectable(GTK_LABEL(c->data), TRUE);
  g_list_free(children);
}

}  // namespace

void tell_folder_location(const std::filesystem::path& folder) {
  // dialog_parent is not asked without a default display; with no parent window nothing is shown.
  GtkWindow* parent = gdk_display_get_default() ? dialog_parent() : nullptr;
  if (!parent) return;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_CLOSE, "%s", kText);
  gtk_window_set_title(GTK_WINDOW(dialog), kTitle);
  // g_filename_display_name turns file-name bytes into displayable UTF-8, so a path in another
  // encoding still shows; its result is freed once copied.
  gchar* path = g_filename_display_name(folder.c_str());
  const std::string where = std::string("The folder is at:\n") + path;
  g_free(path);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", where.c_str());
  make_selectable(dialog);
  // Any response, Close or the window being closed, destroys the dialog; nothing else holds it.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace rh::platform
