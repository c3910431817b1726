#pragma once
// The application as every part of the back end sees it: the runtime, the main thread, events
// to the front-end, the managed AppState and the windows. AppHandle is a cheap shared value
// that may be copied to and used from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/value.hpp"
#include "core/runtime.hpp"
#include "platform/native_window_handle.hpp"
#include "shell/app_context.hpp"
#include "shell/app_state.hpp"

namespace rh::shell {

// The native handle of a window, or the reason it could not be obtained.
struct NativeHandle {
  std::optional<platform::NativeWindowHandle> handle;  // X11 or Wayland; empty without a display
  std::string error;
};

// A window of the application. Used on the main thread only.
class Window {
 public:
  virtual ~Window() = default;
  virtual NativeHandle native_handle() = 0;
  // Dark title bar with the given caption background and text colours (0xRRGGBB).
  virtual void set_title_bar_colours(std::uint32_t caption_rgb, std::uint32_t text_rgb) = 0;
};

// What the window shell and the headless bridge each provide.
class ShellHost {
 public:
  virtual ~ShellHost() = default;
  // Runs `job` on the main thread, in the order posted. Any thread.
  virtual void post_main(std::function<void()> job) = 0;
  // Delivers one event to the front-end, in the order of the calls. Any thread.
  virtual void deliver_event(std::string name, std::string payload_json) = 0;
  // The window with this label, or null. Main thread.
  virtual Window* window(std::string_view label) = 0;
};

class AppHandle {
 public:
  AppHandle(Runtime& runtime, std::shared_ptr<ShellHost> host, std::shared_ptr<const AppContext> context);

  Runtime& runtime() const noexcept;
  const AppContext& context() const noexcept;
  ShellHost& host() const noexcept;

  void run_on_main(std::function<void()> job) const;

  // Sends an event to the front-end. False (and nothing sent) when the name is not made of
  // letters, digits and "-", "/", ":", "_" only. Any thread.
  bool emit(std::string_view event, const json::Value& payload) const;

  // Registers the managed state; a second registration is discarded (returns false).
  bool manage(std::shared_ptr<const AppState> state) const;
  // The managed state, or null before the start-up hook has registered it.
  std::shared_ptr<const AppState> state() const;

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

// True when `name` is a valid event name.
bool is_valid_event_name(std::string_view name);

}  // namespace rh::shell
