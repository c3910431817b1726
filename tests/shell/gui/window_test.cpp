// The window under Xvfb: this test program starts itself again under xvfb-run with
// RH_SHELL_GUI_CHILD set (see DISABLED_WindowChild); the child opens the real window with a
// test script in the page, and reports what the page saw on its standard output.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "shell/run.hpp"
#include "support/shell_bridge_process.hpp"
#include "support/shell_test_commands.hpp"
#include "support/video_pictures.hpp"
#include "support/xvfb_window.hpp"

namespace rh::test {
namespace {

// Marks the page with a block of one colour, then drives the bridge from the page: a command
// that resolves, one that rejects, an unknown name, an argument error; events held before the
// ready signal and sent after it; a refused navigation; then a screenshot, the report and a
// normal close.
constexpr const char* kPageScript = R"JS(
(() => {
  const seen = [];
  let pageEmit = null;
  const emit = (name, payload) => {
    if (name.startsWith('test://')) seen.push({ name, payload });
    if (pageEmit) pageEmit(name, payload);
  };
  // Whatever event function the page installs, the test sees the events too.
  Object.defineProperty(window, '__reelharbour_emit', {
    configurable: true, get: () => emit, set: (f) => { pageEmit = f; } });
  const post = (cmd, args) => window.webkit.messageHandlers.reelharbour.postMessage({ cmd, args });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const waitFor = async (check) => {
    const deadline = Date.now() + 60000;
    while (!check() && Date.now() < deadline) await sleep(50);
  };
  const run = async () => {
    const marker = document.createElement('div');
    marker.style.cssText = 'position:fixed;left:0;top:0;width:240px;height:240px;z-index:2147483647;background:#ff00ff';
    document.body.appendChild(marker);
    const report = { href: location.href, title: document.title };
    report.echo = await post('test:echo', { value: { a: [1, 'two'] } });
    report.fail = await post('test:fail', {});
    report.unknown = await post('load_media_details', {});
    report.args = await post('get_watch_history', { limit: -1 });
    await post('__ready', {});
    await waitFor(() => seen.length >= 5);
    await post('test:emit', { name: 'test://late', count: 3 });
    await waitFor(() => seen.length >= 8);
    report.events = seen;
    // Navigation away from the application's origin is refused: the page stays.
    location.href = 'http://127.0.0.1:9/elsewhere';
    await sleep(500);
    report.afterNavigation = location.href;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    await waitFor(() => document.hasFocus());
    report.focused = document.hasFocus();
    // The screen shows the page once the display has caught up: look again until it does.
    const shotUntil = Date.now() + 60000;
    for (;;) {
      report.screenshot = await post('test:screenshot', {});
      const path = report.screenshot.ok ? report.screenshot.value : '';
      const check = await post('test:check_pictures', { first: path, second: path });
      if ((check.ok && check.value === '') || Date.now() > shotUntil) break;
      await sleep(250);
    }
    await post('test:report', report);
    await post('test:close', {});
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', run);
  else run();
})();
)JS";

// Writes (first run) or only reads (second run) a local storage entry, reports it and closes.
std::string storage_script(bool write) {
  return std::string("const writeProbe = ") + (write ? "true" : "false") + ";\n" + R"JS(
(() => {
  const post = (cmd, args) => window.webkit.messageHandlers.reelharbour.postMessage({ cmd, args });
  const run = async () => {
    if (writeProbe) localStorage.setItem('reelharbour_probe', 'kept');
    await post('test:report', { value: localStorage.getItem('reelharbour_probe') });
    await post('test:close', {});
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', run);
  else run();
})();
)JS";
}

// The 1280 x 800 window is centred on the 1400 x 900 screen; the page's marker block sits at
// the top left of its view, under the header bar. Looks for it in the window's upper left.
std::string marker_on_screen(GdkPixbuf* image, GdkPixbuf*) {
  for (int y = 0; y + 120 < 900; y += 20)
    for (int x = 0; x + 120 < 1400; x += 20)
      if (colour_share(image, x, y, 120, 120, {0xff, 0x00, 0xff}) > 0.99) return "";
  return "the page's marker is not on the screen";
}

std::vector<shell::ShellCommand> window_commands() {
  auto commands = window_test_commands([](const json::Value&) {
    const char* path = std::getenv("RH_SHELL_GUI_SHOT");
    return std::string(path ? path : "");
  });
  commands.push_back(picture_check_command(&marker_on_screen));
  return commands;
}

TEST(DISABLED_WindowChild, Run) {
  const char* mode = std::getenv("RH_SHELL_GUI_CHILD");
  if (!mode) GTEST_SKIP() << "only run as a child";
  shell::RunOptions options;
  options.extra_commands = window_commands();
  if (std::string_view(mode) == "storage-write") options.page_script = storage_script(true);
  else if (std::string_view(mode) == "storage-read") options.page_script = storage_script(false);
  else options.page_script = kPageScript;
  options.after_setup = emit_early_events;
  std::string name = "reelharbour";
  char* argv[] = {name.data(), nullptr};
  const int status = shell::run(1, argv, std::move(options));
  std::fflush(nullptr);
  std::_Exit(status);
}

// The window program in a display of its own, with its data under `home`.
std::unique_ptr<ChildProcess> start_window(const TempDir& home, const std::string& mode) {
  return start_self_under_xvfb("DISABLED_WindowChild.Run", home,
                               {{"RH_SHELL_GUI_CHILD", mode}, {"RH_SHELL_GUI_SHOT", home.path() + "/screen.png"}});
}

TEST(Window, LocalStorageOutlivesTheProgram) {
  TempDir home;
  for (const char* mode : {"storage-write", "storage-read"}) {
    SCOPED_TRACE(mode);
    auto child = start_window(home, mode);
    auto report = read_report(*child);
    ASSERT_TRUE(report) << child->stderr_text();
    EXPECT_EQ((*report)["value"], "kept");
    EXPECT_EQ(child->wait(std::chrono::seconds(120)), 0);
  }
}

TEST(Window, OpensThePageAndRunsCommandsAndEvents) {
  TempDir home;
  const std::string shot = home.path() + "/screen.png";
  auto child_process = start_window(home, "bridge");
  ChildProcess& child = *child_process;

  auto handle_line = child.line_matching(
      [](const std::string& l) { return l.starts_with("[Player] main_window.hwnd()"); }, std::chrono::seconds(120));
  ASSERT_TRUE(handle_line) << child.stderr_text();
  EXPECT_TRUE(handle_line->starts_with("[Player] main_window.hwnd() succeeded: HWND(0x")) << *handle_line;
  EXPECT_EQ(handle_line->find("raw i64: 0"), std::string::npos) << *handle_line;

  auto page_report = read_report(child);
  ASSERT_TRUE(page_report) << "no report from the page";
  const nlohmann::json& report = *page_report;

  EXPECT_EQ(report["href"], "app://localhost/index.html");
  EXPECT_EQ(report["afterNavigation"], "app://localhost/index.html");
  EXPECT_EQ(report["title"], "Reelharbour Desktop");
  EXPECT_EQ(report["echo"], (nlohmann::json{{"ok", true}, {"value", {{"a", {1, "two"}}}}}));
  EXPECT_EQ(report["fail"], (nlohmann::json{{"ok", false}, {"error", "deliberate failure"}}));
  EXPECT_EQ(report["unknown"], (nlohmann::json{{"ok", false}, {"error", "Command load_media_details not found"}}));
  EXPECT_EQ(report["args"]["error"],
            "invalid args `limit` for command `get_watch_history`: invalid value: integer `-1`, expected usize");
  nlohmann::json expected_events = nlohmann::json::array();
  for (int i = 0; i < 5; ++i) expected_events.push_back({{"name", "test://early"}, {"payload", {{"i", i}}}});
  for (int i = 0; i < 3; ++i) expected_events.push_back({{"name", "test://late"}, {"payload", {{"i", i}}}});
  EXPECT_EQ(report["events"], expected_events);

  // The page, shown once it committed, has the keyboard.
  EXPECT_EQ(report["focused"], true);
  ASSERT_EQ(report["screenshot"]["ok"], true);
  EXPECT_EQ(check_picture_files(shot, shot, &marker_on_screen), "");

  EXPECT_EQ(child.wait(std::chrono::seconds(120)), 0);
}

}  // namespace
}  // namespace rh::test
