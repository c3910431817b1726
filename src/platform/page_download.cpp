#include "platform/page_download.hpp"

#include <glib.h>

#include <memory>

#include "core/log.hpp"
#include "platform/gobject_ptr.hpp"

namespace rh::platform {

namespace {

constexpr const char* kDialogTitle = "Save File";

// One download from its start to its end; freed when WebKit says it has finished (which it
// says after a failure or a cancel too), or, when that comes first, once the page has answered
// the offer check. Main thread.
struct Saving {
  GObjectPtr<WebKitDownload> download;
  GtkWindow* parent = nullptr;  // borrowed; the main window outlives its downloads
  PageDownloadReport report;
  std::string url;
  GtkFileChooserNative* dialog = nullptr;  // owned while it is open
  bool checking = true;          // the page has not yet said whether it offered the file
  bool wants_destination = false;  // WebKit asked for one while the check was open
  std::string suggested;           // the name it suggested then
  bool finished = false;         // WebKit has told the end (and the owner has been told)
  bool refused = false;
  bool cancelled = false;
  bool failed = false;
  std::string error;

  // Hides the dialog now and frees it once GTK has finished the signal that may be running
  // on it (destroying a dialog inside its own response handler leaves GTK half way through).
  void close_dialog() {
    if (!dialog) return;
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog));
    g_idle_add(
        +[](gpointer d) -> gboolean {
          gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(d));
          g_object_unref(d);
          return G_SOURCE_REMOVE;
        },
        dialog);
    dialog = nullptr;
  }
};

// The user's download folder when it is set and exists, else the home folder: a dialog given
// a folder that is not there shows none, and its Save then does nothing.
std::string user_download_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder && g_file_test(folder, G_FILE_TEST_IS_DIR)) return folder;
  return g_get_home_dir();
}

void on_dialog_response(GtkNativeDialog*, gint response, gpointer data) {
  auto* saving = static_cast<Saving*>(data);
  gchar* uri = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(saving->dialog)) : nullptr;
  saving->close_dialog();
  if (!uri) {
    saving->cancelled = true;
    webkit_download_cancel(saving->download.get());  // ends with "failed", then "finished"
    return;
  }
  // The dialog asked before replacing an existing file.
  webkit_download_set_allow_overwrite(saving->download.get(), TRUE);
  webkit_download_set_destination(saving->download.get(), uri);
  g_free(uri);
}

void show_dialog(Saving* saving, const std::string& suggested) {
  saving->dialog = gtk_file_chooser_native_new(kDialogTitle, saving->parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save",
                                               "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(saving->dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(saving->dialog), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, user_download_folder().c_str());
  gtk_file_chooser_set_current_name(chooser, proposed_file_name(suggested).c_str());
  g_signal_connect(saving->dialog, "response", G_CALLBACK(on_dialog_response), saving);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(saving->dialog));
}

gboolean on_decide_destination(WebKitDownload*, gchar* suggested, gpointer data) {
  auto* saving = static_cast<Saving*>(data);
  if (saving->dialog || saving->refused) return TRUE;
  if (saving->checking) {
    saving->wants_destination = true;  // asked once the page has answered
    saving->suggested = suggested ? suggested : "";
    return TRUE;
  }
  show_dialog(saving, suggested ? suggested : "");
  return TRUE;  // the destination is set when the dialog answers
}

void on_offer_answer(Saving* saving, bool offered) {
  saving->checking = false;
  if (saving->finished) {
    delete saving;
    return;
  }
  if (!offered) {
    saving->refused = true;
    webkit_download_cancel(saving->download.get());  // ends with "failed", then "finished"
    return;
  }
  if (saving->report.taken) saving->report.taken(saving->url);
  if (saving->wants_destination && !saving->dialog) show_dialog(saving, saving->suggested);
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* saving = static_cast<Saving*>(data);
  saving->failed = true;
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) saving->cancelled = true;
  else saving->error = error && error->message ? error->message : "the download failed";
}

void on_finished(WebKitDownload* download, gpointer data) {
  auto* saving = static_cast<Saving*>(data);
  g_signal_handlers_disconnect_by_data(download, saving);
  saving->close_dialog();
  saving->finished = true;
  PageDownloadResult result;
  result.url = saving->url;
  if (saving->refused) {
    result.status = PageDownloadStatus::Failed;
    result.error = kNotOfferedByPage;
  } else if (saving->cancelled) {
    result.status = PageDownloadStatus::Cancelled;
  } else if (saving->failed) {
    result.status = PageDownloadStatus::Failed;
    result.error = std::move(saving->error);
    log::err("[WebView] a file from the page was not saved: {}", result.error);
  } else {
    result.status = PageDownloadStatus::Saved;
  }
  PageDownloadDone done = saving->report.done;
  // Freed here unless the page's answer is still to come (it frees it then).
  if (!saving->checking) delete saving;
  if (done) done(std::move(result));
}

}  // namespace

std::string proposed_file_name(std::string_view suggested) {
  const std::string text(suggested);
  gchar* base = g_path_get_basename(text.c_str());
  std::string name = base ? base : "";
  g_free(base);
  if (name.empty() || name == "." || name == ".." || name == "/") return "download";
  return name;
}

const char* status_name(PageDownloadStatus status) {
  switch (status) {
    case PageDownloadStatus::Saved:
      return "saved";
    case PageDownloadStatus::Cancelled:
      return "cancelled";
    case PageDownloadStatus::Failed:
      break;
  }
  return "failed";
}

void save_page_download(WebKitDownload* download, GtkWindow* parent, PageOfferCheck check,
                        PageDownloadReport report) {
  auto* saving = new Saving;
  saving->download = GObjectPtr<WebKitDownload>::ref(download);
  saving->parent = parent;
  saving->report = std::move(report);
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  saving->url = uri ? uri : "";
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), saving);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), saving);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), saving);
  check(saving->url, [saving](bool offered) { on_offer_answer(saving, offered); });
}

}  // namespace rh::platform
