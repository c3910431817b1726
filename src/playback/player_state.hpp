#pragma once
// The one native player of the process and what its threads and commands share.
//
// Threads: the event-loop thread (its own event client, no lock needed for it), the display
// watcher (when the window has a native handle), short-lived video-ready threads, and command
// bodies on the runtime's blocking pool. The GTK main thread only draws frames (render API)
// and never takes these locks.
// Lock order: mpv_mutex before load_mutex or logs_mutex, never the reverse.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/json/value.hpp"
#include "platform/native_window_handle.hpp"
#include "playback/player_load_state.hpp"
#include "playback/player_mpv.hpp"

typedef struct _GtkGLArea GtkGLArea;  // NOLINT: GTK's own declaration

namespace rh::playback {

// Sends one "player://..." event to the front-end. Any thread.
using PlayerEventSink = std::function<void(std::string_view event, const json::Value& payload)>;

inline constexpr std::size_t kRecentLogCapacity = 100;

struct PlayerState {
  // The player handle lock: every call on the main handle is made while holding it.
  std::mutex mpv_mutex;
  std::optional<MpvHandle> mpv;  // guarded by mpv_mutex; holds the player for the process

  std::mutex logs_mutex;
  std::deque<std::string> recent_logs;  // guarded by logs_mutex; the last 100 lines, oldest first

  std::atomic<bool> playing{false};  // written by the event loop, load, play, pause and stop

  std::mutex load_mutex;
  LoadState load_state;  // guarded by load_mutex

  std::atomic<bool> gpu_video_processing_enabled{false};  // the user's choice (command)
  std::atomic<bool> display_hdr_active{false};            // written by the display watcher

  std::int64_t hwnd = 0;  // the main window's native handle as a number; 0 when there is none
  platform::NativeWindowHandle window;  // the same handle with its kind (X11 or Wayland)
  PlayerEventSink emit;   // set at creation, then only read

  // Draws the player into the window's video surface; main thread only. Declared last so that
  // it goes before the player handle.
  std::shared_ptr<void> renderer;
};

// A failure of the player's creation; what() is "Failed to initialize MPV: {MpvError text}".
class PlayerCreateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Creates the player (main thread, once): checks the library, attaches to the window handle,
// sets the option table, initialises, opens the event client, draws into `surface` when there
// is one (otherwise no picture and no sound), and starts the player's threads (the display
// watcher only when `window` is not empty). Throws PlayerCreateError.
std::shared_ptr<PlayerState> create_player(PlayerEventSink emit, const platform::NativeWindowHandle& window,
                                           GtkGLArea* surface);

// Ends the player core and waits until the event loop has let go of its client. Only for
// tests and tools: the program keeps its player until the process ends.
void shutdown_player(PlayerState& state);

// The event loop thread's body (started by create_player).
void player_event_loop(std::shared_ptr<PlayerState> state, MpvClient events);

}  // namespace rh::playback
