#include "platform/web_view.hpp"

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <atomic>

#include "platform/frame_policy.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/main_queue.hpp"
#include "platform/page_channel.hpp"
#include "platform/script_dialog.hpp"

namespace rh::platform {

namespace {

constexpr std::string_view kNotOwnPage =
    R"({"ok":false,"error":"commands are answered only for the application's own page"})";
// The script world the message handler lives in; only the shell's relay script enters it.
constexpr const char* kHandlerWorld = "reelharbour-shell";

constexpr std::string_view kNoReply = R"({"ok":false,"error":"the command gave no reply"})";

// One message's reply channel: answered once, on the main thread. If nobody answers, the page
// still gets a rejection when the last holder lets go.
//
// The reply crosses as text, in WebKit's error-message reply, and never as a script value.
// WebKit reads a reply value in the JavaScript context it keeps for messages; it drops that
// context after ten idle seconds and makes a new one on the next use. A value built in the
// message's context and sent after that (a reply to a folder dialog left open, a long search)
// would be read by another context than its own, which corrupts the program's memory. Text
// belongs to no context; the relay script reads the reply object back from it
// (platform/page_channel.hpp).
class PendingReply {
 public:
  explicit PendingReply(WebKitScriptMessageReply* reply) : reply_(webkit_script_message_reply_ref(reply)) {}
  ~PendingReply() { send(std::string(kNoReply)); }

  void send(std::string json) {
    if (sent_.exchange(true)) return;
    post_to_main([reply = reply_, json = std::move(json)] {
      webkit_script_message_reply_return_error_message(reply, json.c_str());
      webkit_script_message_reply_unref(reply);
    });
  }

 private:
  std::atomic<bool> sent_{false};
  WebKitScriptMessageReply* reply_;
};

// A random text for the names of one view's channel events.
std::string random_tag() {
  gchar* uuid = g_uuid_string_random();
  std::string tag;
  for (const char* c = uuid; *c; ++c)
    if (*c != '-') tag += *c;
  g_free(uuid);
  return tag;
}

std::string take_string(char* owned) {
  std::string s = owned ? owned : "";
  g_free(owned);
  return s;
}

PageMessage read_message(JSCValue* value) {
  PageMessage message;
  if (!jsc_value_is_object(value)) return message;
  GObjectPtr<JSCValue> cmd(jsc_value_object_get_property(value, "cmd"));
  if (cmd && jsc_value_is_string(cmd.get())) message.command = take_string(jsc_value_to_string(cmd.get()));
  // The relay marks arguments that the page gave as bytes: they do not cross the process
  // boundary as bytes.
  GObjectPtr<JSCValue> bytes(jsc_value_object_get_property(value, "bytes"));
  if (bytes && jsc_value_is_boolean(bytes.get()) && jsc_value_to_boolean(bytes.get())) {
    message.args_are_bytes = true;
    return message;
  }
  GObjectPtr<JSCValue> args(jsc_value_object_get_property(value, "args"));
  if (!args || jsc_value_is_undefined(args.get())) return message;
  if (jsc_value_is_array_buffer(args.get()) || jsc_value_is_typed_array(args.get())) {
    message.args_are_bytes = true;
    return message;
  }
  char* json = jsc_value_to_json(args.get(), 0);
  message.args_json = json ? take_string(json) : "null";
  return message;
}

}  // namespace

struct WebView::Impl {
  WebViewOptions options;
  PageChannelNames channel;
  GObjectPtr<WebKitWebsiteDataManager> data_manager;
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitUserContentManager> content;
  GObjectPtr<GtkWidget> view;  // our own reference besides the widget tree's
  bool revealed = false;  // shown since the first page committed (or failed to load)

  // Shows the view once its page has something to draw. A mapped view whose web process is
  // still starting makes every redraw of the window wait (up to half a second each) for a
  // picture that cannot come yet, which holds up the main loop and with it the process launch.
  void reveal() {
    if (revealed) return;
    revealed = true;
    gtk_widget_show(view.get());
    // The window gave its first focus while the view was hidden; the page takes the keyboard.
    gtk_widget_grab_focus(view.get());
  }

  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->reveal();
    // A top-frame load away from the origin that did not get through (refused at its response,
    // or unreachable) leaves the page as it was, without an error page over it.
    if (failing_uri && !self->own_page(failing_uri)) return TRUE;
    return FALSE;  // WebKit shows its own error page
  }

  bool own_page(std::string_view uri) const { return is_under_origin(options.origin, uri); }

  static void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::optional<SchemeResource> resource;
    if (uri && path && self->own_page(uri)) {
      try {
        resource = self->options.serve(path);
      } catch (const std::exception&) {
        resource.reset();
      }
    }
    const bool found = resource.has_value();
    if (!found) resource = SchemeResource{"text/plain", "not found"};
    GBytes* bytes = g_bytes_new(resource->body.data(), resource->body.size());
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(resource->body.size())));
    webkit_uri_scheme_response_set_content_type(response.get(), resource->mime.c_str());
    webkit_uri_scheme_response_set_status(response.get(), found ? 200 : 404, found ? "OK" : "Not Found");
    if (!resource->content_security_policy.empty()) {
      SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
      soup_message_headers_append(headers, "Content-Security-Policy", resource->content_security_policy.c_str());
      webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    }
    webkit_uri_scheme_request_finish_with_response(request, response.get());
  }

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) {
    auto* self = static_cast<Impl*>(data);
    auto pending = std::make_shared<PendingReply>(reply);
    const char* page = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(self->view.get()));
    if (!page || !self->own_page(page)) {
      pending->send(std::string(kNotOwnPage));
      return TRUE;
    }
    self->options.on_message(read_message(value), [pending](std::string json) { pending->send(std::move(json)); });
    return TRUE;
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      if (response_allowed(self->options.origin, uri ? uri : "",
                           webkit_response_policy_decision_is_main_frame_main_resource(response),
                           webkit_response_policy_decision_is_mime_type_supported(response)))
        return FALSE;  // WebKit's own handling: show it
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* raw_uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string uri = raw_uri ? raw_uri : "";
    NavigationAsk ask;
    ask.uri = uri;
    ask.new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    ask.link_clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    switch (decide_navigation(self->options.origin, ask)) {
      case NavigationVerdict::Use:
        webkit_policy_decision_use(decision);
        break;
      case NavigationVerdict::Download:
        webkit_policy_decision_download(decision);
        break;
      case NavigationVerdict::OpenOutside:
        webkit_policy_decision_ignore(decision);
        if (self->options.open_outside) self->options.open_outside(uri);
        break;
      case NavigationVerdict::Refuse:
        webkit_policy_decision_ignore(decision);
        break;
    }
    return TRUE;
  }

  // Every download of the view's context: a file the top frame's page offered goes to the
  // save dialog; anything else (a file a framed page builds or links to, a resource WebKit
  // cannot show) is not saved, and the page is told it failed.
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const char* raw_uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    const std::string uri = raw_uri ? raw_uri : "";
    if (webkit_download_get_web_view(download) != WEBKIT_WEB_VIEW(self->view.get()) ||
        !is_page_file_url(self->options.origin, uri)) {
      // Not logged per download: a framed page may start them in a loop.
      webkit_download_cancel(download);
      if (self->options.on_page_download)
        self->options.on_page_download({uri, PageDownloadStatus::Failed, kNotOfferedByPage});
      return;
    }
    GtkWidget* toplevel = gtk_widget_get_toplevel(self->view.get());
    GtkWindow* parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    save_page_download(download, parent, [self](const std::string& url, auto answer) { self->check_offer(url, answer); },
                       {self->options.on_page_download_taken, self->options.on_page_download});
  }

  // Asks the top frame's relay whether its document followed a link to `url`. No answer (the
  // page has gone, the script failed) counts as no.
  void check_offer(const std::string& url, std::function<void(bool)> answer) {
    const std::string body = take_offer_function(channel);
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "url", "s", url.c_str());
    auto* pending = new std::function<void(bool)>(std::move(answer));
    webkit_web_view_call_async_javascript_function(
        WEBKIT_WEB_VIEW(view.get()), body.c_str(), static_cast<gssize>(body.size()), g_variant_dict_end(&args),
        kHandlerWorld, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void(bool)>> done(static_cast<std::function<void(bool)>*>(data));
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          const bool offered = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
          if (value) g_object_unref(value);
          if (error) g_error_free(error);
          (*done)(offered);
        },
        pending);
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) self->reveal();
    // Events go to a document from its commit on: until then the old page is still there.
    if (event == WEBKIT_LOAD_COMMITTED && self->options.on_new_document) self->options.on_new_document();
  }
};

WebView::WebView(WebViewOptions options) : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.options = std::move(options);
  const std::string data_dir = s.options.data_dir.string();
  const std::string cache_dir = s.options.cache_dir.string();
  s.data_manager = GObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  s.context = GObjectPtr<WebKitWebContext>(webkit_web_context_new_with_website_data_manager(s.data_manager.get()));
  webkit_web_context_register_uri_scheme(s.context.get(), s.options.scheme.c_str(), &Impl::serve, &s, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(s.context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, s.options.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, s.options.scheme.c_str());
  g_signal_connect(s.context.get(), "download-started", G_CALLBACK(&Impl::on_download_started), &s);

  // The handler lives in a world of its own that only the relay enters, in the top frame; the
  // page's world reaches it through the channel script (platform/page_channel.hpp).
  s.channel = {s.options.handler_name, kHandlerWorld, random_tag()};
  s.content = GObjectPtr<WebKitUserContentManager>(webkit_user_content_manager_new());
  auto add_top_frame_script = [&s](const std::string& source, const char* world) {
    constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    constexpr auto time = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
    WebKitUserScript* script = world
                                   ? webkit_user_script_new_for_world(source.c_str(), frames, time, world, nullptr, nullptr)
                                   : webkit_user_script_new(source.c_str(), frames, time, nullptr, nullptr);
    webkit_user_content_manager_add_script(s.content.get(), script);
    webkit_user_script_unref(script);
  };
  add_top_frame_script(relay_script(s.channel), kHandlerWorld);
  add_top_frame_script(page_channel_script(s.channel), nullptr);
  for (const std::string& source : s.options.top_frame_scripts) add_top_frame_script(source, nullptr);
  const std::string signal = "script-message-with-reply-received::" + s.options.handler_name;
  g_signal_connect(s.content.get(), signal.c_str(), G_CALLBACK(&Impl::on_message), &s);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      s.content.get(), s.options.handler_name.c_str(), kHandlerWorld);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s.context.get(),
                                            "user-content-manager", s.content.get(), nullptr));
  s.view = GObjectPtr<GtkWidget>(GTK_WIDGET(g_object_ref_sink(view)));
  GdkRGBA transparent{0, 0, 0, 0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &transparent);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&Impl::on_decide_policy), &s);
  g_signal_connect(view, "create", G_CALLBACK(&Impl::on_create), &s);
  g_signal_connect(view, "load-changed", G_CALLBACK(&Impl::on_load_changed), &s);
  g_signal_connect(view, "load-failed", G_CALLBACK(&Impl::on_load_failed), &s);
  show_script_dialogs_as_own(WEBKIT_WEB_VIEW(view), s.options.dialog_title);
}

WebView::~WebView() {
  if (impl_->view) g_signal_handlers_disconnect_by_data(impl_->view.get(), impl_.get());
  if (impl_->content) g_signal_handlers_disconnect_by_data(impl_->content.get(), impl_.get());
  if (impl_->context) g_signal_handlers_disconnect_by_data(impl_->context.get(), impl_.get());
}

GtkWidget* WebView::widget() const { return impl_->view.get(); }

void WebView::load_start_page() {
  const std::string uri = impl_->options.origin + impl_->options.start_path;
  // Kept out of sight (the window shows its video surface) until the page commits.
  if (!impl_->revealed) gtk_widget_hide(impl_->view.get());
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(impl_->view.get()), uri.c_str());
}

void WebView::evaluate(const std::string& script) {
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(impl_->view.get()), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

std::string WebView::uri() const {
  const char* u = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(impl_->view.get()));
  return u ? u : "";
}

bool WebView::is_own_page(std::string_view uri) const { return impl_->own_page(uri); }

}  // namespace rh::platform
