// Creating the native player: the library check, the window attachment, the option table,
// the event client, the video surface and the player's threads.

#include <thread>

#include "core/log.hpp"
#include "playback/player_options.hpp"
#include "playback/player_probes.hpp"
#include "playback/player_render.hpp"
#include "playback/player_state.hpp"

namespace rh::playback {

namespace {

[[noreturn]] void fail(const MpvError& error) {
  throw PlayerCreateError("Failed to initialize MPV: " + error.text());
}

void attach_to_window(mpv_handle* mpv, const platform::NativeWindowHandle& window) {
  const std::int64_t hwnd = window.value();
  if (window.empty()) {
    log::err("[Player] WARNING: HWND is 0! MPV will not be attached to window!");
    return;
  }
  if (window.kind() == platform::NativeWindowHandle::Kind::Wayland) {
    // "wid" names an X11 window; a Wayland surface is no such id. The picture is drawn into
    // the window's GL area through the render API, as on X11.
    log::out("[Player] Wayland surface {:#x}: MPV draws through the render API, 'wid' is not used", hwnd);
    return;
  }
  if (auto status = mpv_set_int64(mpv, "wid", hwnd); status.ok()) {
    log::out("[Player] Successfully set MPV 'wid' to {}", hwnd);
  } else {
    log::err("[Player] FAILED to set MPV 'wid' to {}: {}", hwnd, status.error().text());
  }
}

void set_creation_options(mpv_handle* mpv, VideoOutput output) {
  const bool unified_memory = player_uma_detected();
  if (unified_memory) {
    log::out("[Player] Unified Memory Architecture (iGPU/APU) detected -> Applying 'profile=fast' to prevent A/V desync.");
  } else {
    log::out("[Player] Dedicated GPU detected -> Applying high-quality scaling (spline36 + deband).");
  }
  // A refused option keeps libmpv's default; creation goes on.
  for (const PlayerOption& option : creation_options(output, unified_memory))
    (void)mpv_set_string(mpv, option.name, option.value);
}

}  // namespace

std::shared_ptr<PlayerState> create_player(PlayerEventSink emit, const platform::NativeWindowHandle& window,
                                           GtkGLArea* surface) {
  const std::int64_t hwnd = window.value();
  log::out("[Player] Initializing MPV with HWND: {:#x} ({})", static_cast<std::uint64_t>(hwnd), hwnd);
  if (auto mismatch = check_client_api_version(mpv_client_api_version())) fail(*mismatch);

  // libmpv needs numbers in the C locale (LC_NUMERIC "C"); the program sets it at its start,
  // before any thread runs.
  MpvHandle mpv(mpv_create());
  if (!mpv) fail(MpvError::null());

  attach_to_window(mpv.get(), window);
  const VideoOutput output = surface ? VideoOutput::Window : VideoOutput::None;
  set_creation_options(mpv.get(), output);

  if (const int code = mpv_initialize(mpv.get()); code < 0) fail(MpvError::raw(code));  // mpv terminated here

  MpvClient events(mpv_create_client(mpv.get(), nullptr));
  if (!events) fail(MpvError::null());
  (void)mpv_request_event(events.get(), MPV_EVENT_IDLE, 0);
  (void)mpv_request_event(events.get(), MPV_EVENT_LOG_MESSAGE, 1);
  // Warnings and errors are kept for the diagnostics.
  (void)mpv_request_log_messages(events.get(), "warn");

  auto state = std::make_shared<PlayerState>();
  state->hwnd = hwnd;
  state->window = window;
  state->emit = std::move(emit);
  if (surface) {
    try {
      bool drawing = false;
      state->renderer = attach_video_renderer(mpv.get(), surface, drawing);
      // The output opens now that it can draw (else with the first file).
      if (drawing) (void)mpv_set_string(mpv.get(), "force-window", "yes");
    } catch (const std::exception& e) {
      log::err("[Player] The video surface cannot be used: {}", e.what());
    }
  }
  state->mpv.emplace(std::move(mpv));

  if (!window.empty()) start_display_watcher(state);
  std::thread(player_event_loop, state, std::move(events)).detach();
  return state;
}

void shutdown_player(PlayerState& state) {
  std::optional<MpvHandle> handle;
  {
    std::lock_guard lock(state.mpv_mutex);
    handle.swap(state.mpv);
  }
  state.renderer.reset();
  // Blocks until the event loop has destroyed its client after the shutdown event.
  handle.reset();
}

}  // namespace rh::playback
