#pragma once
// The WebKitGTK web view of the window: the page's own scheme served from memory, a script
// message handler that answers every message of the top frame's page and that framed pages
// cannot reach (platform/page_channel.hpp), scripts injected into the top frame, events
// delivered by evaluating script, the top frame kept on the page's own origin (frames inside
// it may show web pages, never the page's own origin), files the page offers saved through a
// save dialog, the page's script dialogs shown as the program's own, and outside links handed
// to the system opener. Main thread only unless a function says otherwise.

#include <gtk/gtk.h>

#include "platform/page_download.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rh::platform {

struct SchemeResource {
  std::string mime;
  std::string body;
  std::string content_security_policy;  // sent as the Content-Security-Policy header when set
};

// One message posted by the page: {cmd, args}.
struct PageMessage {
  std::string command;
  std::string args_json = "{}";  // `args` as JSON text; "{}" when the page sent none
  bool args_are_bytes = false;   // `args` was an ArrayBuffer or a typed array
};

// Answers one message with JSON text. Any thread; only the first call counts.
using PageReplyFn = std::function<void(std::string reply_json)>;

struct WebViewOptions {
  std::string scheme;       // "app"
  std::string origin;       // "app://localhost"; only pages under it may post messages
  std::string start_path;   // "/index.html"
  std::filesystem::path data_dir;   // persistent local storage and other site data
  std::filesystem::path cache_dir;
  std::string handler_name;         // "reelharbour"
  std::string dialog_title;         // the title of the page's alert, confirm and prompt boxes
  // Run at document start in the top frame, in the page's world, after the script that offers
  // the message handler there.
  std::vector<std::string> top_frame_scripts;
  // Answers a request for a path of the scheme; nothing gives 404.
  std::function<std::optional<SchemeResource>(std::string_view path)> serve;
  std::function<void(PageMessage message, PageReplyFn reply)> on_message;
  // A new document has replaced the page in the view (it will post its ready signal again).
  std::function<void()> on_new_document;
  // A file the page offered for download was taken (the user is asked where to save it).
  std::function<void(const std::string& url)> on_page_download_taken;
  // A file the page offered for download was saved, cancelled or failed; a download the page
  // did not offer is refused and told as failed.
  PageDownloadDone on_page_download;
  // URLs the page tries to open outside (new windows, links away from the origin).
  std::function<void(std::string url)> open_outside;
};

class WebView {
 public:
  explicit WebView(WebViewOptions options);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  GtkWidget* widget() const;
  void load_start_page();
  // Runs script in the top frame of the current page.
  void evaluate(const std::string& script);
  // The URI of the current page.
  std::string uri() const;
  // True when `uri` lies under the view's own origin.
  bool is_own_page(std::string_view uri) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rh::platform
