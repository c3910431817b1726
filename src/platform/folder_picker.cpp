/*
 * Shows GTK's native folder chooser and hands the choice to a callback held in a heap Pending,
 * which the response handler owns and frees along with the dialog's reference. pick_folder_async
 * wraps this for a coroutine: the dialog is shown through the given main-thread runner, and the
 * result is posted back to the awaiting handler's executor.
 */
#include "platform/folder_picker.hpp"

#include "platform/dialog_parent.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace rh::platform {

namespace {

constexpr const char* kTitle = "Select Reelharbour Storage Directory";

struct Pending {
  FolderPicked done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes over the Pending allocated in pick_folder, so it is deleted when this handler returns.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* filename = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      // Invalid bytes in the file name are replaced; an empty result counts as no choice.
      gchar* text = g_utf8_make_valid(filename, -1);
      if (*text != '\0') chosen = text;
      g_free(text);
      g_free(filename);
    }
  }
  // The dialog is released before done runs, so done cannot rely on it still existing.
  g_object_unref(dialog);  // the reference taken at creation
  pending->done(std::move(chosen));
}

}  // namespace

bool can_show_dialogs() { return gdk_display_get_default() != nullptr; }

void pick_folder(const std::string& start_folder, FolderPicked done) {
  // Headless, done gets nothing at once, on the calling thread.
  if (!can_show_dialogs()) {
    done(std::nullopt);
    return;
  }
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(kTitle, dialog_parent(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                             "_Select", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog), TRUE);
  // A start folder that does not exist leaves the chooser at its own default.
  if (!start_folder.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start_folder.c_str());
  // The Pending allocated here is deleted by on_response.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new Pending{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

Task<std::optional<std::string>> pick_folder_async(MainThreadRunner run_on_main, std::string start_folder) {
  using Signature = void(std::optional<std::string>);
  return asio::async_initiate<decltype(asio::use_awaitable), Signature>(
      [](auto handler, MainThreadRunner run, std::string start) {
        // The dialog's callback is copied around as a std::function: share the one handler.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        run([shared, start = std::move(start)] {
          pick_folder(start, [shared](std::optional<std::string> folder) {
            // The choice is posted to the handler's associated executor, so the task resumes there
            // rather than on the main thread that ran the dialog.
            auto executor = asio::get_associated_executor(*shared);
            // The handler is moved out and invoked once; the shared pointer keeps it alive until
            // then.
            asio::post(executor, [shared, folder = std::move(folder)]() mutable { std::move (*shared)(std::move(folder)); });
          });
        });
      },
      asio::use_awaitable, std::move(run_on_main), std::move(start_folder));
}

}  // namespace rh::platform
