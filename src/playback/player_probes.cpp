/*
 * The GPU probe queries pass straight through to the cached probes. start_display_watcher builds a
 * context whose callback runs code on the player handle under mpv_mutex, then runs the watcher
 * loop on a detached thread. reapply_display_options reads the window's monitor before taking that
 * lock, then re-applies the render profile for that display.
 */
#include "playback/player_probes.hpp"

#include <thread>

#include "playback/display_watcher.hpp"
#include "playback/gpu_probes.hpp"
#include "playback/player_state.hpp"

namespace rh::playback {

bool player_uma_detected() { return uma_detected(); }

bool player_gpu_video_processing_supported() { return gpu_video_processing_supported(); }

void start_display_watcher(const std::shared_ptr<PlayerState>& state) {
  DisplayWatcherContext context;
  context.with_player = [state](const std::function<void(mpv_handle*)>& body) {
    std::lock_guard lock(state->mpv_mutex);
    // The body gets a null handle when the player has none, and the callback still returns true.
    body(state->mpv ? state->mpv->get() : nullptr);
    return true;
  };
  // Shares of the flags that keep the whole player state alive.
  context.gpu_video_processing_enabled =
      std::shared_ptr<const std::atomic<bool>>(state, &state->gpu_video_processing_enabled);
  context.display_hdr_active = std::shared_ptr<std::atomic<bool>>(state, &state->display_hdr_active);
  context.window = state->window;
  // Runs for the life of the process, like the event loop.
  std::thread([context = std::move(context)] { display_watcher_loop(std::stop_token{}, context); }).detach();
}

void reapply_display_options(PlayerState& state, bool enabled) {
  const auto monitor = read_window_monitor(state.window);
  std::lock_guard lock(state.mpv_mutex);
  // With no player handle there is nothing to re-apply, and the function returns quietly.
  if (!state.mpv) return;
  const DisplayState display = display_state(state.mpv->get(), monitor);
  apply_render_profile(state.mpv->get(), display.scale_percent, display.mode, enabled);
}

}  // namespace rh::playback
