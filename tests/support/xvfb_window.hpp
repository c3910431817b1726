#pragma once
// For the window tests: the test program starts itself again under xvfb-run, running only a
// disabled child test that opens the real window; the child's page drives it with the commands
// below and reports on standard output; the parent reads the report and looks at the
// screenshots with the pixel reading below.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "shell/run.hpp"
#include "support/shell_child_process.hpp"

namespace rh::test {

// This test program again, in a display of its own (a 1400 x 900 screen unless `screen` says
// otherwise, as Xvfb's "WxHxDepth"), running only `child_test` (such as
// "DISABLED_WindowChild.Run"). Its home and data folder are under `home`, it has an engine
// port of its own and none of the parent's displays; `env` adds to that environment.
std::unique_ptr<ChildProcess> start_self_under_xvfb(const std::string& child_test, const TempDir& home,
                                                    std::map<std::string, std::optional<std::string>> env,
                                                    const std::string& screen = "1400x900x24");

// The child's report (its "[Test] report {...}" line, from test:report), read within the
// deadline; nothing when the line does not come.
std::optional<nlohmann::json> read_report(ChildProcess& child,
                                          std::chrono::seconds deadline = std::chrono::seconds(180));

// Where test:screenshot saves, from the command's arguments; empty when there is no place.
using ScreenshotPath = std::function<std::string(const json::Value& args)>;

// The shell's test commands (shell_test_commands) and besides them, for the child:
//   test:screenshot {...}   saves the whole screen as PNG at screenshot_path(args) and resolves
//                           with that path; rejects with "no screenshot"
//   test:close              resolves, then closes every visible top-level window
std::vector<shell::ShellCommand> window_test_commands(ScreenshotPath screenshot_path);

struct Rgb {
  int r, g, b;
};

// The colour of the pixel at (x, y).
Rgb pixel(GdkPixbuf* image, int x, int y);
// Whether every channel of the two is less than `tolerance` apart.
bool near(Rgb a, Rgb b, int tolerance = 16);
// Share of the pixels within a box that are near `colour`.
double colour_share(GdkPixbuf* image, int x0, int y0, int w, int h, Rgb colour);

}  // namespace rh::test
