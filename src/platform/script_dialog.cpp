/*
 * Shows the page's script dialogs as GTK message dialogs titled with a given text. For each
 * request an OpenBox holds a reference to WebKit's dialog. The box's response records the answer
 * and destroys the box, and its destroy handler then closes WebKit's dialog, drops the reference
 * and frees the OpenBox. Because of this order, any path that destroys the box also lets the
 * page's script go on.
 */
#include "platform/script_dialog.hpp"

namespace rh::platform {

namespace {

// One open box and the page's dialog it answers. The page's script waits until the box is
// gone, whatever ends it (an answer, or the window closing under it).
struct OpenBox {
  WebKitScriptDialog* dialog;  // our reference
  GtkWidget* entry = nullptr;  // the prompt's text field
};

// Only OK counts as yes; Cancel, Escape or closing the box counts as no.
void on_response(GtkDialog* box, gint response, gpointer data) {
  auto* open = static_cast<OpenBox*>(data);
  const bool yes = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(open->dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(open->dialog, yes);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Left unset, the prompt answers null, as a cancelled one does.
      if (yes) webkit_script_dialog_prompt_set_text(open->dialog, gtk_entry_get_text(GTK_ENTRY(open->entry)));
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
  }
  // Destroying the box runs on_box_destroyed, which closes WebKit's dialog, so the answer has to
  // be set first.
  gtk_widget_destroy(GTK_WIDGET(box));
}

// Also runs when the parent window is destroyed (DESTROY_WITH_PARENT), so a waiting script is
// never left hanging.
void on_box_destroyed(GtkWidget*, gpointer data) {
  auto* open = static_cast<OpenBox*>(data);
  webkit_script_dialog_close(open->dialog);
  webkit_script_dialog_unref(open->dialog);
  delete open;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  const auto* title = static_cast<const std::string*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // A view not yet inside a window gives no parent, and the box then stands alone.
  GtkWindow* parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
  GtkWidget* box = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                                          alert ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
                                          webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), title->c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  // This reference is released in on_box_destroyed.
  auto* open = new OpenBox{webkit_script_dialog_ref(dialog)};
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    open->entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(open->entry), webkit_script_dialog_prompt_get_default_text(dialog));
    // Enter in the field gives the default OK response.
    gtk_entry_set_activates_default(GTK_ENTRY(open->entry), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), open->entry);
  }
  g_signal_connect(box, "response", G_CALLBACK(&on_response), open);
  g_signal_connect(box, "destroy", G_CALLBACK(&on_box_destroyed), open);
  gtk_widget_show_all(box);
  return TRUE;  // shown here; WebKit shows nothing of its own
}

}  // namespace

void show_script_dialogs_as_own(WebKitWebView* view, std::string title) {
  // The title lives on the heap for as long as the handler stays connected, and the closure's
  // destroy notify frees it.
  g_signal_connect_data(view, "script-dialog", G_CALLBACK(&on_script_dialog), new std::string(std::move(title)),
                        +[](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
}

}  // namespace rh::platform
