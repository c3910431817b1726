// The windowed run: GTK's main loop on the main thread, the window "main" with the page from
// the embedded assets, commands from the page's message handler, events into the page.

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/error.hpp"
#include "core/log.hpp"
#include "platform/app_dirs.hpp"
#include "platform/main_queue.hpp"
#include "platform/main_window.hpp"
#include "platform/url_opener.hpp"
#include "platform/web_view.hpp"
#include "platform/window_icon.hpp"
#include "shell/asset_lookup.hpp"
#include "shell/exit_hook.hpp"
#include "shell/fatal.hpp"
#include "shell/page_events.hpp"
#include "shell/page_scripts.hpp"
#include "shell/run_modes.hpp"
#include "shell/setup.hpp"
#include "shell/shell_commands.hpp"

namespace rh::shell {

namespace {

// The page's ready signal, answered here rather than by the dispatcher: it marks the page ready so
// queued events can be flushed, and resolves with null.
constexpr const char* kReadyCommand = "__ready";
// A file that the page offered for download was taken: {url}; the user is being asked where to
// save it, and its end follows as kPageDownloadEvent.
constexpr const char* kPageDownloadTakenEvent = "page-download://started";
// How a file that the page offered for download ended: {url, status, error?}, status one of
// "saved", "cancelled" and "failed". A download the page did not offer ends as "failed".
constexpr const char* kPageDownloadEvent = "page-download://finished";

// Adapts platform::MainWindow to the Window interface that setup_application uses; it holds a
// reference, so the MainWindow must outlive it.
class WindowAdapter final : public Window {
 public:
  explicit WindowAdapter(platform::MainWindow& window) : window_(window) {}
  // The handle may be empty; `error` then carries the reason, which setup logs before going on
  // without a handle.
  NativeHandle native_handle() override {
    std::string error;
    auto handle = window_.native_handle(error);
    return {handle, error};
  }
  void set_title_bar_colours(std::uint32_t caption, std::uint32_t text) override {
    window_.set_title_bar_colours(caption, text);
  }

 private:
  platform::MainWindow& window_;
};

// The host behind AppHandle in the windowed run: events are queued in PageEvents and reach the
// page as one script evaluated on the main thread.
class WindowHost final : public ShellHost {
 public:
  void post_main(std::function<void()> job) override { platform::post_to_main(std::move(job)); }

  void deliver_event(std::string name, std::string payload_json) override {
    // A flush is posted only when push returns true; otherwise the event stays queued in events_.
    if (events_.push(std::move(name), std::move(payload_json))) schedule_delivery();
  }

  Window* window(std::string_view label) override {
    // Only "main" resolves, and only after attach; before that it is nullptr, which
    // setup_application treats as fatal.
    return label == "main" && main_window_ ? &*main_window_ : nullptr;
  }

  void attach(platform::MainWindow& window, platform::WebView& view) {
    // Both are locals of run_window, which never returns, so the stored reference and pointer stay
    // valid.
    main_window_.emplace(window);
    view_ = &view;
  }
  // Main thread.
  void page_ready() {
    if (events_.page_ready()) schedule_delivery();
  }
  void page_loading() { events_.page_loading(); }

 private:
  void schedule_delivery() {
    // Captures the raw `this`; the host is owned by run_window's shared_ptr for the process's
    // life. The script may be empty, and view_ is null before attach, so both are checked.
    platform::post_to_main([this] {
      std::string script = events_.take_script();
      if (!script.empty() && view_) view_->evaluate(script);
    });
  }

  PageEvents events_;
  std::optional<WindowAdapter> main_window_;  // main thread
  platform::WebView* view_ = nullptr;          // main thread
};

// Byte arguments set only raw_bytes and carry no JSON; text that fails to parse becomes null,
// which a command such as open_url then rejects for its shape.
InvokeBody body_of(const platform::PageMessage& message) {
  InvokeBody body;
  if (message.args_are_bytes) {
    body.raw_bytes = true;
    return body;
  }
  auto args = json::try_parse_loose(message.args_json);
  body.json = args ? std::move(*args) : json::Value(nullptr);
  return body;
}

// The first configured window labelled "main"; without one the program stops.
const WindowConfig& main_window_config(const AppContext& context) {
  for (const auto& w : context.config.windows)
    if (w.label == "main") return w;
  stop_program("main window not found");
}

// SIGTERM and SIGINT run the exit-requested hook and then leave the GTK loop; G_SOURCE_CONTINUE
// keeps the handler installed.
gboolean on_termination_signal(gpointer data) {
  auto* app = static_cast<AppHandle*>(data);
  on_run_event(*app, RunEvent::ExitRequested);
  gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

}  // namespace

void run_window(Launch launch, int argc, char** argv) {
  platform::set_desktop_identity(launch.context->config.identifier, launch.context->config.product_name);
  if (!gtk_init_check(&argc, &argv))
    stop_program("error while running the application", std::make_exception_ptr(Error("cannot open the display")));
  platform::use_built_in_window_icon();

  Runtime runtime;
  auto host = std::make_shared<WindowHost>();
  AppHandle app(runtime, host, launch.context);
  auto commands = builtin_shell_commands();
  // Extra commands go after the shell's own ones.
  for (auto& c : launch.options.extra_commands) commands.push_back(std::move(c));
  Dispatcher dispatcher(app, all_command_bodies(), std::move(commands));

  const WindowConfig& config = main_window_config(*launch.context);
  std::error_code cwd_error;
  const auto data_dir = platform::application_data_dir(launch.env, std::filesystem::current_path(cwd_error));

  platform::WebViewOptions view_options;
  view_options.scheme = "app";
  view_options.origin = "app://localhost";
  view_options.start_path = "/" + config.url;
  view_options.data_dir = data_dir / "webview";
  view_options.cache_dir = data_dir / "webview-cache";
  view_options.handler_name = "reelharbour";
  view_options.dialog_title = launch.context->config.product_name;
  // The opener click script always comes first, then the caller's page script when there is one.
  view_options.top_frame_scripts.push_back(kOpenerClickScript);
  if (!launch.options.page_script.empty()) view_options.top_frame_scripts.push_back(launch.options.page_script);
  const auto assets = launch.context->assets;
  // Copies the assets and policy into the handler so serving does not depend on `launch`; a path
  // with no asset yields nullopt.
  view_options.serve = [assets, policy = launch.context->page_policy](
                           std::string_view path) -> std::optional<platform::SchemeResource> {
    auto asset = find_asset(assets, path, policy);
    if (!asset) return std::nullopt;
    return platform::SchemeResource{std::move(asset->mime), std::move(asset->body),
                                    std::move(asset->content_security_policy)};
  };
  // Captures the dispatcher and host by reference, which holds because run_window never returns.
  view_options.on_message = [&dispatcher, &host](platform::PageMessage message, platform::PageReplyFn reply) {
    if (message.command == kReadyCommand) {
      host->page_ready();
      return reply(Reply::resolve(nullptr).to_json_text());
    }
    Invocation call{std::move(message.command), body_of(message), nullptr};
    // Every command answer reaches the page as the reply's JSON text.
    call.reply = [reply = std::move(reply)](Reply r) { reply(r.to_json_text()); };
    dispatcher.handle(std::move(call));
  };
  // A new document puts the event queue back into its loading state, so events wait until the new
  // page sends __ready.
  view_options.on_new_document = [&host] { host->page_loading(); };
  view_options.on_page_download_taken = [&host](const std::string& url) {
    host->deliver_event(kPageDownloadTakenEvent, json::Value{{"url", url}}.dump());
  };
  view_options.on_page_download = [&host](platform::PageDownloadResult result) {
    json::Value payload{{"url", std::move(result.url)}, {"status", platform::status_name(result.status)}};
    if (!result.error.empty()) payload["error"] = std::move(result.error);
    host->deliver_event(kPageDownloadEvent, payload.dump());
  };
  // Opening runs on the blocking pool to keep the main thread free; a failure is only logged.
  view_options.open_outside = [&runtime](std::string url) {
    asio::post(runtime.blocking_pool(), [url = std::move(url)] {
      try {
        platform::open_with_system(url);
      } catch (const std::exception& e) {
        log::err("[Shell] {}", e.what());
      }
    });
  };
  platform::WebView view(std::move(view_options));

  platform::MainWindowOptions window_options;
  window_options.title = config.title;
  window_options.width = config.width;
  window_options.height = config.height;
  window_options.min_width = config.min_width;
  window_options.min_height = config.min_height;
  window_options.center = config.center;
  window_options.resizable = config.resizable;
  // Closing the window only runs the exit-requested hook; the loop ends when the window is
  // destroyed.
  window_options.on_close_requested = [&app] { on_run_event(app, RunEvent::ExitRequested); };
  window_options.on_destroyed = [] { gtk_main_quit(); };
  platform::MainWindow window(window_options, view.widget());
  host->attach(window, view);
  window.show();
  view.load_start_page();

  // &app points at a local that lives until the process ends.
  g_unix_signal_add(SIGTERM, &on_termination_signal, &app);
  g_unix_signal_add(SIGINT, &on_termination_signal, &app);

  // Posted so it runs inside gtk_main after the window is shown: setup first, then the caller's
  // hook, then the Ready event.
  platform::post_to_main([&] {
    setup_application(app, launch.env);
    if (launch.options.after_setup) launch.options.after_setup(app);
    on_run_event(app, RunEvent::Ready);
  });

  gtk_main();
  // Reached after gtk_main_quit; the exit hook runs, output is flushed, and _Exit skips every
  // destructor.
  on_run_event(app, RunEvent::Exit);
  std::fflush(nullptr);
  // Tasks still running, the web view's processes and the player end with the process.
  std::_Exit(0);
}

}  // namespace rh::shell
