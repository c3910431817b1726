/*
 * Starts and stops a headless weston for the window tests, and starts this test program again as
 * its Wayland client. start launches weston with a socket named after the parent's process id, in
 * a runtime folder under the test's temporary folder, and waits for that socket to appear.
 * start_self_under_weston then points the child's XDG_RUNTIME_DIR and WAYLAND_DISPLAY at the same
 * folder and socket. weston_window_test_commands reuses window_test_commands and replaces only the
 * screenshot command, which runs weston-screenshooter and moves its file to the asked path.
 */
#include "support/weston_window.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "support/free_port.hpp"

namespace rh::test {

namespace fs = std::filesystem;

namespace {

// start_self_under_weston sets this to "1"; running_under_weston looks only at whether it is
// present.
constexpr const char* kWestonMark = "RH_TEST_UNDER_WESTON";

bool executable(const char* path) { return ::access(path, X_OK) == 0; }

}  // namespace

std::unique_ptr<WestonCompositor> WestonCompositor::start(const TempDir& dir, std::string& why_not, int width,
                                                          int height) {
  // Both are needed: the compositor itself, and the screenshot client that test:screenshot runs
  // later.
  if (!executable("/usr/bin/weston") || !executable("/usr/bin/weston-screenshooter")) {
    why_not = "weston is not installed";
    return nullptr;
  }
  // Plain new because the constructor is private, which make_unique could not reach.
  std::unique_ptr<WestonCompositor> w(new WestonCompositor);
  w->runtime_dir_ = dir.path() + "/wayland-runtime";
  fs::create_directories(w->runtime_dir_);
  ::chmod(w->runtime_dir_.c_str(), 0700);
  w->socket_ = "rh-weston-" + std::to_string(::getpid());
  // --debug allows weston-screenshooter; --idle-time=0 keeps the output from blanking.
  w->process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/bin/weston", "--backend=headless-backend.so", "--use-gl", "--debug",
                               "--no-config", "--idle-time=0", "--socket=" + w->socket_,
                               "--width=" + std::to_string(width), "--height=" + std::to_string(height),
                               "--log=" + dir.path() + "/weston.log"},
      std::map<std::string, std::optional<std::string>>{{"XDG_RUNTIME_DIR", w->runtime_dir_},
                                                        {"WAYLAND_DISPLAY", std::nullopt},
                                                        {"DISPLAY", std::nullopt}});
  // A loaded machine can take many seconds to bring up the GL renderer.
  const fs::path socket_path = fs::path(w->runtime_dir_) / w->socket_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls every 200 ms. wait returns true once weston has exited, which ends the start with its
  // log; otherwise start gives up at the 60 s deadline.
  while (!fs::exists(socket_path)) {
    if (w->process_->wait(std::chrono::milliseconds(200))) {
      why_not = "weston ended at start:\n" + w->log();
      return nullptr;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      why_not = "weston made no socket within a minute:\n" + w->log();
      return nullptr;
    }
  }
  return w;
}

// Asks weston to end with SIGTERM, allows it 10 seconds, then kills it. A start that returns
// nothing still destroys its half-made compositor, so weston is stopped there too.
WestonCompositor::~WestonCompositor() {
  if (process_) process_->signal(SIGTERM);
  if (process_ && !process_->wait(std::chrono::seconds(10))) process_->signal(SIGKILL);
}

std::string WestonCompositor::log() const {
  // runtime_dir_ is dir/wayland-runtime, so its parent holds weston.log, the file named in --log
  // at start.
  std::ifstream in(fs::path(runtime_dir_).parent_path() / "weston.log");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::unique_ptr<ChildProcess> start_self_under_weston(const std::string& child_test, const TempDir& home,
                                                      const WestonCompositor& weston,
                                                      std::map<std::string, std::optional<std::string>> env) {
  // /proc/self/exe names the running test binary, so the child is this same program filtered to
  // one test.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  // std::map::insert leaves keys already in env untouched, so a caller's own HOME or other entry
  // wins over these; DISPLAY is removed so the child has no X display to use.
  env.insert({{"HOME", home.path()},
              {"XDG_DATA_HOME", home.path() + "/data"},
              {"USERPROFILE", std::nullopt},
              {"REELHARBOUR_ENGINE_PORT", std::to_string(free_port())},
              {"XDG_RUNTIME_DIR", weston.runtime_dir()},
              {"WAYLAND_DISPLAY", weston.socket()},
              {"GDK_BACKEND", "wayland"},
              {"DISPLAY", std::nullopt},
              {kWestonMark, "1"}});
  return std::make_unique<ChildProcess>(
      std::vector<std::string>{self, "--gtest_also_run_disabled_tests", "--gtest_filter=" + child_test},
      std::move(env));
}

bool running_under_weston() { return std::getenv(kWestonMark) != nullptr; }

std::vector<shell::ShellCommand> weston_window_test_commands(ScreenshotPath screenshot_path) {
  auto commands = window_test_commands(screenshot_path);
  for (auto& c : commands) {
    if (c.name != "test:screenshot") continue;
    // Replaces the X11 screenshot in place, so the command keeps its name and position in the
    // list.
    c.run = [screenshot_path](const shell::AppHandle&, shell::Invocation call) {
      const std::string path = screenshot_path(call.body.json);
      // weston-screenshooter writes "wayland-screenshot-<time>.png" into its working folder.
      const fs::path folder = path + ".shooting";
      fs::create_directories(folder);
      gchar* argv[] = {const_cast<gchar*>("/usr/bin/weston-screenshooter"), nullptr};
      gint status = -1;
      GError* error = nullptr;
      // With no environment given, the screenshooter inherits this process's, WAYLAND_DISPLAY
      // included, so it connects to the same compositor.
      const bool ran = g_spawn_sync(folder.c_str(), argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                                    nullptr, &status, &error);
      if (error) g_error_free(error);
      bool saved = false;
      // Only a clean exit counts; the first PNG then found is moved to the asked path.
      if (ran && g_spawn_check_wait_status(status, nullptr)) {
        for (const auto& entry : fs::directory_iterator(folder))
          if (entry.path().extension() == ".png") {
            fs::rename(entry.path(), path);
            saved = true;
            break;
          }
      }
      // The working folder goes whether or not a shot was saved.
      fs::remove_all(folder);
      call.reply(saved ? shell::Reply::resolve(path) : shell::Reply::reject("no screenshot"));
    };
  }
  return commands;
}

}  // namespace rh::test
