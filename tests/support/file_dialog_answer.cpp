#include "support/file_dialog_answer.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>

namespace rh::test {

namespace {

struct Waiting {
  shell::ReplyFn reply;
  enum class Answer { Accept, Cancel, Close } answer = Answer::Cancel;
  std::string file;
  guint after_ms = 0;
  std::chrono::steady_clock::time_point deadline;
  std::chrono::steady_clock::time_point answer_at;   // not before: a dialog left open a while
  std::chrono::steady_clock::time_point chosen_at;   // when the file was last asked for
  json::Value seen;  // what the dialog proposed, read before answering
};

GtkFileChooser* visible_file_dialog() {
  GtkFileChooser* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
      found = GTK_FILE_CHOOSER(l->data);
  g_list_free(toplevels);
  return found;
}

std::string take(gchar* owned) {
  std::string text = owned ? owned : "";
  g_free(owned);
  return text;
}

const char* action_name(GtkFileChooserAction action) {
  switch (action) {
    case GTK_FILE_CHOOSER_ACTION_SAVE:
      return "save";
    case GTK_FILE_CHOOSER_ACTION_OPEN:
      return "open";
    default:
      return "folder";
  }
}

gboolean respond(gpointer data) {
  std::unique_ptr<Waiting> waiting(static_cast<Waiting*>(data));
  GtkFileChooser* chooser = visible_file_dialog();
  if (!chooser) {
    waiting->reply(shell::Reply::reject("the file dialog went away"));
    return G_SOURCE_REMOVE;
  }
  if (waiting->answer == Waiting::Answer::Close)
    gtk_window_close(GTK_WINDOW(chooser));  // a delete event, as from the window manager
  else
    gtk_dialog_response(GTK_DIALOG(chooser),
                        waiting->answer == Waiting::Answer::Accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
  waiting->reply(shell::Reply::resolve(std::move(waiting->seen)));
  return G_SOURCE_REMOVE;
}

// The chooser selects a file only once it has read the file's folder, which takes a while on a
// busy machine: answer when the chooser holds the file (asking again now and then), as a user
// presses Select once the folder is highlighted.
gboolean answer_when_chosen(gpointer data) {
  auto* waiting = static_cast<Waiting*>(data);
  const auto now = std::chrono::steady_clock::now();
  GtkFileChooser* chooser = visible_file_dialog();
  if (chooser && !waiting->file.empty() && now < waiting->deadline &&
      take(gtk_file_chooser_get_filename(chooser)) != waiting->file) {
    if (now - waiting->chosen_at >= std::chrono::seconds(2)) {
      gtk_file_chooser_set_filename(chooser, waiting->file.c_str());
      waiting->chosen_at = now;
    }
    return G_SOURCE_CONTINUE;
  }
  if (chooser && now < waiting->answer_at) return G_SOURCE_CONTINUE;
  return respond(waiting);
}

gboolean answer_when_shown(gpointer data) {
  auto* waiting = static_cast<Waiting*>(data);
  GtkFileChooser* chooser = visible_file_dialog();
  if (!chooser) {
    if (std::chrono::steady_clock::now() < waiting->deadline) return G_SOURCE_CONTINUE;
    waiting->reply(shell::Reply::reject("no file dialog"));
    delete waiting;
    return G_SOURCE_REMOVE;
  }
  const GtkFileChooserAction action = gtk_file_chooser_get_action(chooser);
  // A save dialog fills in its folder a moment after it shows, and refuses an answer until
  // then: wait for the folder, as a user would see it before pressing Save.
  std::string folder = take(gtk_file_chooser_get_current_folder(chooser));
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE && folder.empty() && std::chrono::steady_clock::now() < waiting->deadline)
    return G_SOURCE_CONTINUE;
  json::Value seen{{"title", gtk_window_get_title(GTK_WINDOW(chooser)) ? gtk_window_get_title(GTK_WINDOW(chooser)) : ""},
                   {"action", action_name(action)},
                   {"folder", folder},
                   {"name", action == GTK_FILE_CHOOSER_ACTION_SAVE ? take(gtk_file_chooser_get_current_name(chooser)) : ""},
                   {"confirms_overwrite", gtk_file_chooser_get_do_overwrite_confirmation(chooser) != FALSE}};
  waiting->seen = std::move(seen);
  if (waiting->file.empty() && waiting->after_ms == 0) return respond(waiting);
  const auto now = std::chrono::steady_clock::now();
  waiting->answer_at = now + std::chrono::milliseconds(waiting->after_ms);
  if (!waiting->file.empty()) {
    gtk_file_chooser_set_filename(chooser, waiting->file.c_str());
    waiting->chosen_at = now;
  }
  g_timeout_add(50, &answer_when_chosen, waiting);
  return G_SOURCE_REMOVE;
}

}  // namespace

shell::ShellCommand file_dialog_command() {
  return {"test:answer_file_dialog", [](const shell::AppHandle&, shell::Invocation call) {
            auto* waiting = new Waiting;
            waiting->reply = std::move(call.reply);
            const json::Value& args = call.body.json;
            const std::string response = args.is_object() ? args.value("response", "") : "";
            if (response == "accept") waiting->answer = Waiting::Answer::Accept;
            if (response == "close") waiting->answer = Waiting::Answer::Close;
            if (args.is_object()) {
              waiting->file = args.value("file", "");
              waiting->after_ms = args.value("after_ms", 0u);
            }
            waiting->deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            g_timeout_add(100, &answer_when_shown, waiting);
          }};
}

}  // namespace rh::test
