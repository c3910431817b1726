#pragma once
// For the window tests under Wayland: a headless weston compositor of the test's own (GL
// renderer, screenshots allowed), the test program started again as its client with
// GDK_BACKEND=wayland, and screenshots taken with weston-screenshooter. Beside the X11 helpers
// of xvfb_window.hpp, whose reports and pixel reading these tests share.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/shell_child_process.hpp"
#include "support/xvfb_window.hpp"

namespace rh::test {

class WestonCompositor {
 public:
  // Starts weston on an output of width x height in a private runtime folder (mode 0700, as
  // Wayland requires) under `dir`, and waits for its socket. Nothing, with the reason in
  // `why_not`, when weston is not installed or does not come up (no GL, no EGL).
  static std::unique_ptr<WestonCompositor> start(const TempDir& dir, std::string& why_not, int width = 1920,
                                                 int height = 1080);
  ~WestonCompositor();
  WestonCompositor(const WestonCompositor&) = delete;
  WestonCompositor& operator=(const WestonCompositor&) = delete;

  const std::string& runtime_dir() const { return runtime_dir_; }
  const std::string& socket() const { return socket_; }
  // weston's own log (for a failure message).
  std::string log() const;

 private:
  WestonCompositor() = default;
  std::unique_ptr<ChildProcess> process_;
  std::string runtime_dir_;
  std::string socket_;
};

// This test program again, as a Wayland client of `weston` (GDK_BACKEND=wayland, no X
// display), running only `child_test`; home, data folder and engine port as for
// start_self_under_xvfb, `env` added.
std::unique_ptr<ChildProcess> start_self_under_weston(const std::string& child_test, const TempDir& home,
                                                      const WestonCompositor& weston,
                                                      std::map<std::string, std::optional<std::string>> env);

// The commands of window_test_commands, with test:screenshot taking the compositor's output
// with weston-screenshooter (a Wayland client cannot read the screen itself). For the child.
std::vector<shell::ShellCommand> weston_window_test_commands(ScreenshotPath screenshot_path);

// Whether the child runs under weston (start_self_under_weston marks its environment).
bool running_under_weston();

}  // namespace rh::test
