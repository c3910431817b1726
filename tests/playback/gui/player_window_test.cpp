// The player in the real window, under Xvfb (X11) and under a headless weston (Wayland): this
// test program starts itself again with RH_PLAYER_GUI_CHILD set (see DISABLED_PlayerWindowChild);
// the child opens the window with a page made transparent but for one magenta block, plays a
// test video with player_load, takes two screenshots a little apart once the video is
// announced ready, and reports. The parent then looks at the pictures: the block on top,
// moving video beneath; and at the child's log: the window's handle and the render profile.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/gl_renderer.hpp"
#include "shell/run.hpp"
#include "support/run_program.hpp"
#include "support/shell_child_process.hpp"
#include "support/video_pictures.hpp"
#include "support/weston_window.hpp"
#include "support/xvfb_window.hpp"

namespace rh::test {
namespace {

namespace fs = std::filesystem;

std::string page_script(const std::string& clip) {
  return "const clipPath = " + nlohmann::json(clip).dump() + ";\n" + kTakeVideoPictures + R"JS(
(() => {
  let ready = null;
  let pageEmit = null;
  const emit = (name, payload) => {
    if (name === 'player://video-ready' && payload && payload.ready) ready = payload;
    if (pageEmit) pageEmit(name, payload);
  };
  Object.defineProperty(window, '__reelharbour_emit', {
    configurable: true, get: () => emit, set: (f) => { pageEmit = f; } });
  const post = (cmd, args) => window.webkit.messageHandlers.reelharbour.postMessage({ cmd, args });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const run = async () => {
    // The page lets the video through everywhere but in one block at its top left.
    document.documentElement.style.background = 'transparent';
    document.body.style.background = 'transparent';
    document.body.innerHTML = '';
    const block = document.createElement('div');
    block.style.cssText = 'position:fixed;left:0;top:0;width:240px;height:240px;background:#ff00ff;z-index:10';
    document.body.appendChild(block);
    await post('__ready', {});
    const report = {};
    report.locale = await post('test:locale', {});
    report.load = await post('player_load', { url: clipPath, title: 'Clip' });
    const deadline = Date.now() + 120000;
    while (!ready && Date.now() < deadline) await sleep(50);
    report.ready = ready;
    report.pictures = await takeVideoPictures(post);
    await post('test:report', report);
    await post('test:close', {});
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', run);
  else run();
})();
)JS";
}

std::string video_under_page(GdkPixbuf* first, GdkPixbuf* second);

std::vector<shell::ShellCommand> window_commands() {
  const ScreenshotPath path = [](const json::Value& args) {
    return std::string(std::getenv("RH_PLAYER_GUI_DIR")) + "/" + args.value("name", "shot") + ".png";
  };
  auto commands = running_under_weston() ? weston_window_test_commands(path) : window_test_commands(path);
  // The locale the program runs with, as the page sees it once the window is up.
  commands.push_back({"test:locale", [](const shell::AppHandle&, shell::Invocation call) {
                        call.reply(shell::Reply::resolve(json::Value{{"numeric", std::setlocale(LC_NUMERIC, nullptr)},
                                                                     {"ctype", std::setlocale(LC_CTYPE, nullptr)}}));
                      }});
  commands.push_back(frames_drawn_command());
  commands.push_back(picture_check_command(&video_under_page));
  return commands;
}

TEST(DISABLED_PlayerWindowChild, Run) {
  const char* clip = std::getenv("RH_PLAYER_GUI_CHILD");
  if (!clip) GTEST_SKIP() << "only run as a child";
  shell::RunOptions options;
  options.extra_commands = window_commands();
  options.page_script = page_script(clip);
  std::string name = "reelharbour";
  char* argv[] = {name.data(), nullptr};
  const int status = shell::run(1, argv, std::move(options));
  std::fflush(nullptr);
  std::_Exit(status);
}

fs::path make_clip(const TempDir& home) {
  const fs::path clip = fs::path(home.path()) / "clip.ts";
  const int made = run_program({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc2=duration=90:size=640x360:rate=25", "-c:v", "mpeg2video", "-q:v", "4",
                                clip.string()});
  EXPECT_EQ(made, 0);
  return clip;
}

// The page's block on top, moving video beneath the transparent rest of the page.
std::string video_under_page(GdkPixbuf* first, GdkPixbuf* second) {
  const int width = gdk_pixbuf_get_width(first), height = gdk_pixbuf_get_height(first);

  // The page's block: a 240 x 240 magenta square at the top left of the page, wherever the
  // window manager put the window.
  int block_x = -1, block_y = -1;
  for (int y = 0; y + 200 < height && block_x < 0; ++y)
    for (int x = 0; x + 200 < width && block_x < 0; ++x)
      if (near(pixel(first, x, y), {255, 0, 255}) && near(pixel(first, x + 200, y + 200), {255, 0, 255})) {
        block_x = x;
        block_y = y;
      }
  if (block_x < 0) return "the page's block is not on the screen";
  if (block_x + 1100 > width || block_y + 620 > height) return "the window is not wholly on the screen";

  // Beneath the transparent rest of the page: the video, neither black nor the page's own
  // colour, and moving between the two screenshots.
  const auto [coloured, changed, total] =
      sample_video(first, second, block_x + 300, block_y + 260, block_x + 1100, block_y + 620,
                   [](int r, int g, int b) { return near({r, g, b}, {0x0f, 0x11, 0x15}); });
  if (coloured <= total / 2)
    return "no video beneath the page (" + std::to_string(coloured) + " of " + std::to_string(total) +
           " sampled pixels coloured)";
  if (changed <= total / 50)
    return "the video does not move (" + std::to_string(changed) + " of " + std::to_string(total) +
           " sampled pixels changed)";
  return "";
}

// Reads the child's report into `read` and checks its last two screenshots (taken once frames
// were drawn, and again while they did not show the video).
void expect_video_under_page(ChildProcess& child, std::optional<nlohmann::json>& read) {
  read = read_report(child, std::chrono::seconds(360));
  ASSERT_TRUE(read) << "no report; stderr:\n" << (child.wait(std::chrono::seconds(5)), child.stderr_text());
  const nlohmann::json& report = *read;
  EXPECT_EQ(report["load"], (nlohmann::json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(report["ready"], (nlohmann::json{{"load_id", 1}, {"ready", true}}));
  const nlohmann::json& pictures = report["pictures"];
  ASSERT_EQ(pictures["first"]["ok"], true) << report;
  ASSERT_EQ(pictures["second"]["ok"], true) << report;
  EXPECT_EQ(check_picture_files(pictures["first"]["value"], pictures["second"]["value"], &video_under_page), "")
      << report;
}

// The line of the child's standard output that starts with `prefix`, or nothing.
std::optional<std::string> line_starting(const ChildProcess& child, std::string_view prefix) {
  for (const auto& l : child.lines())
    if (l.starts_with(prefix)) return l;
  return std::nullopt;
}

// The handle lines of the start-up: "[Player] main_window.hwnd() succeeded: HWND(0x<hex>), raw
// i64: <decimal>" and "[Player] Initializing MPV with HWND: 0x<hex> (<decimal>)", one non-zero
// handle in both. Answers the handle's hexadecimal digits.
std::string expect_one_handle_in_the_start_lines(ChildProcess& child) {
  const auto handle_line = line_starting(child, "[Player] main_window.hwnd() succeeded: HWND(0x");
  const auto init_line = line_starting(child, "[Player] Initializing MPV with HWND: ");
  EXPECT_TRUE(handle_line && init_line) << child.stderr_text();
  if (!handle_line || !init_line) return {};
  const std::string handle_text = handle_line->substr(handle_line->find("HWND(0x") + 7);
  const std::string hex = handle_text.substr(0, handle_text.find(')'));
  const std::string decimal = handle_text.substr(handle_text.find("raw i64: ") + 9);
  EXPECT_NE(std::stoull(hex, nullptr, 16), 0u);
  EXPECT_EQ(std::to_string(static_cast<std::int64_t>(std::stoull(hex, nullptr, 16))), decimal);
  EXPECT_EQ(*init_line, "[Player] Initializing MPV with HWND: 0x" + hex + " (" + decimal + ")");
  return hex;
}

// The render profile line that the player prints for this machine's GPU as GLX reports it
// (as under Xvfb); nothing where GLX cannot tell.
std::optional<std::string> profile_line_under_x11() {
  const auto unified = platform::glx_unified_memory();
  if (!unified) return std::nullopt;
  return *unified ? "[Player] Unified Memory Architecture (iGPU/APU) detected -> Applying 'profile=fast' to "
                    "prevent A/V desync."
                  : "[Player] Dedicated GPU detected -> Applying high-quality scaling (spline36 + deband).";
}

// Under X11, with a user locale whose number form is not the C one: the program keeps the
// user's locale but numbers in the C form, which the player needs.
TEST(PlayerWindow, PlaysTheVideoUnderTheTransparentPage) {
  TempDir home;
  const fs::path clip = make_clip(home);
  auto child = start_self_under_xvfb("DISABLED_PlayerWindowChild.Run", home,
                                     {{"RH_PLAYER_GUI_CHILD", clip.string()},
                                      {"RH_PLAYER_GUI_DIR", home.path()},
                                      {"LC_ALL", "C.UTF-8"}});
  std::optional<nlohmann::json> report;
  expect_video_under_page(*child, report);
  EXPECT_EQ(child->wait(std::chrono::seconds(120)), 0) << child->stderr_text();
  expect_one_handle_in_the_start_lines(*child);
  ASSERT_TRUE(report);
  EXPECT_EQ((*report)["locale"], (nlohmann::json{{"ok", true}, {"value", {{"ctype", "C.UTF-8"}, {"numeric", "C"}}}}));
}

// The same window as a native Wayland client: its handle is the Wayland surface, logged as a
// handle with no warning of a missing one, and the render profile is the one X11 chooses.
TEST(PlayerWindow, PlaysTheVideoUnderTheTransparentPageOnWayland) {
  TempDir home;
  std::string why_not;
  auto weston = WestonCompositor::start(home, why_not);
  if (!weston) GTEST_SKIP() << "no Wayland compositor can start here: " << why_not;
  const fs::path clip = make_clip(home);
  auto child = start_self_under_weston("DISABLED_PlayerWindowChild.Run", home, *weston,
                                       {{"RH_PLAYER_GUI_CHILD", clip.string()}, {"RH_PLAYER_GUI_DIR", home.path()}});
  std::optional<nlohmann::json> report;
  expect_video_under_page(*child, report);
  EXPECT_EQ(child->wait(std::chrono::seconds(120)), 0) << child->stderr_text() << "\nweston:\n" << weston->log();
  const std::string errors = child->stderr_text();
  EXPECT_EQ(errors.find("HWND is 0"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("main_window.hwnd() error"), std::string::npos) << errors;

  const std::string hex = expect_one_handle_in_the_start_lines(*child);
  ASSERT_FALSE(hex.empty());
  EXPECT_TRUE(line_starting(*child, "[Player] Wayland surface 0x" + hex));

  const auto expected = profile_line_under_x11();
  if (!expected) GTEST_SKIP() << "no X display to compare the render profile with";
  EXPECT_TRUE(line_starting(*child, *expected)) << "expected: " << *expected;
}

}  // namespace
}  // namespace rh::test
