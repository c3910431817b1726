#include "shell/setup.hpp"

#include <filesystem>
#include <system_error>

#include "catalogue/provider_registry.hpp"
#include "core/error.hpp"
#include "core/http_client.hpp"
#include "core/log.hpp"
#include "downloads/download_manager.hpp"
#include "platform/app_dirs.hpp"
#include "shell/fatal.hpp"
#include "extensions/engine_client.hpp"
#include "extensions/engine_status.hpp"
#include "extensions/plugin_manager.hpp"
#include "playback/player_render.hpp"
#include "playback/player_state.hpp"
#include "playback/proxy_server.hpp"
#include "storage/database.hpp"

namespace rh::shell {

namespace {

// The caption colours of the title bar (0xRRGGBB).
constexpr std::uint32_t kCaptionColour = 0x19173A;
constexpr std::uint32_t kCaptionTextColour = 0xF8F8F8;

std::filesystem::path data_directory(const platform::Environment& env) {
  if (auto base = platform::user_data_folder(env)) return *base / std::string(platform::kAppIdentifier);
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) stop_program("Failed to read the current directory", std::make_exception_ptr(Error(ec.message())));
  return platform::application_data_dir(env, cwd);
}

// Binds the stream proxy from a task on the runtime, where its server then runs.
Task<std::shared_ptr<playback::ProxyState>> start_proxy_on_runtime(Runtime& runtime, std::uint16_t engine_port) {
  // The engine port stays free for the engine.
  playback::StreamProxyOptions options;
  options.avoid_port = engine_port;
  co_return playback::start_stream_proxy(runtime, std::move(options));
}

// The native handle of the main window (an X11 window id or a Wayland surface), logged, with
// the dark title bar; an empty handle when it cannot be obtained.
platform::NativeWindowHandle main_window_title_bar(Window& window) {
  NativeHandle native = window.native_handle();
  if (!native.handle) {
    log::err("[Player] main_window.hwnd() error: {}", native.error);
    return {};
  }
  const platform::NativeWindowHandle handle = *native.handle;
  log::out("[Player] main_window.hwnd() succeeded: {}, raw i64: {}", format_native_handle(handle.value()),
           handle.value());
  if (!handle.empty()) window.set_title_bar_colours(kCaptionColour, kCaptionTextColour);
  return handle;
}

}  // namespace

std::string format_native_handle(std::int64_t handle) {
  return fmt::format("HWND({:#x})", static_cast<std::uint64_t>(handle));
}

void setup_application(const AppHandle& app, const platform::Environment& env) {
  auto state = std::make_shared<AppState>();

  // 1. Application data directory (created when the database opens it).
  state->data_dir = data_directory(env);
  // 2. Database "reelharbour.db" in the data directory.
  try {
    state->database = std::make_shared<const storage::Database>(
        storage::Database::open(state->data_dir / "reelharbour.db"));
  } catch (...) {
    stop_program("Failed to initialize SQLite database", std::current_exception());
  }
  // 3. Stream proxy, started on the runtime while the main thread waits until it is bound.
  try {
    state->proxy = app.runtime().block_on(start_proxy_on_runtime(app.runtime(), extensions::engine_port(env)));
  } catch (...) {
    stop_program("Failed to start M3U8 proxy", std::current_exception());
  }
  // 4. Plugins folder.
  const std::filesystem::path plugins = platform::plugins_folder(env, state->data_dir);
  // 5. PluginManager for the plugins folder.
  try {
    state->plugin_manager = extensions::create_plugin_manager(app.runtime(), plugins);
  } catch (...) {
    stop_program("Failed to create the plugin client", std::current_exception());
  }
  // 6. EngineClient (port 45732 unless REELHARBOUR_ENGINE_PORT says otherwise).
  state->engine = std::make_shared<extensions::EngineClient>(
      app.runtime(), extensions::engine_port(env), plugins, extensions::EngineSearchRoots::standard(env));
  // 7. Engine start-up task, spawned and not awaited.
  app.runtime().spawn(extensions::engine_startup_task(state->engine, app), "[EngineClient]");
  // 8. ProviderRegistry over the same engine client and plugin manager.
  state->provider_registry = catalogue::create_provider_registry(state->engine, state->plugin_manager);
  // 9. Default HTTP client (all defaults).
  try {
    state->http_client = http::Client::create(app.runtime());
  } catch (...) {
    stop_program("Failed to create the default HTTP client", std::current_exception());
  }
  // 10. Subtitle HTTP client (invalid certificates accepted).
  try {
    http::ClientOptions subtitle_options;
    subtitle_options.verify_certificates = false;
    state->subtitle_client = http::Client::create(app.runtime(), subtitle_options);
  } catch (...) {
    stop_program("Failed to create the subtitle client", std::current_exception());
  }
  // 11. Main window and title bar.
  Window* main_window = app.host().window("main");
  if (!main_window) stop_program("main window not found");
  const platform::NativeWindowHandle native_handle = main_window_title_bar(*main_window);
  // 12-13. Native player attached to the handle, drawing into the window's video surface
  //        (none without a window), with its threads.
  try {
    AppHandle events = app;
    state->player = playback::create_player(
        [events](std::string_view name, const json::Value& payload) { events.emit(name, payload); },
        native_handle, playback::find_video_surface());
  } catch (const std::exception& e) {
    stop_program("Failed to initialize native MPV player",
                 std::make_exception_ptr(Error("\"" + std::string(e.what()) + "\"")));
  }
  // 14. DownloadManager with its own client (a default one when that cannot be built).
  state->download_manager = downloads::create_download_manager(app, state->database);
  // 15. Register AppState.
  app.manage(std::move(state));
}

}  // namespace rh::shell
