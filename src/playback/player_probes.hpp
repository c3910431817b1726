#pragma once
// Where the player meets the GPU capability probes and the display watcher: the player's
// creation, its commands and its diagnostics call these and nothing else of them.

#include <memory>

namespace rh::playback {

struct PlayerState;

// The process-wide cached probe results (false where the machine cannot tell).
bool player_uma_detected();
bool player_gpu_video_processing_supported();

// Starts the display watcher thread for the player (only when the window has a native handle).
void start_display_watcher(const std::shared_ptr<PlayerState>& state);

// Looks at the window's display now and re-applies the render options with the GPU video
// processing flag `enabled`. Takes the player handle lock itself, after reading the monitor
// (which waits for the main thread): call it without the lock.
void reapply_display_options(PlayerState& state, bool enabled);

}  // namespace rh::playback
