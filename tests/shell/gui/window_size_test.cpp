// The first window on screens of several sizes: under Xvfb (no window manager) it opens whole
// on the screen, at its configured size where the screen has room for it; under weston, whose
// panel GDK cannot see, the whole page shows on the screen too.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "support/weston_window.hpp"
#include "support/window_script.hpp"
#include "support/xvfb_window.hpp"

namespace rh::test {
namespace {

constexpr const char* kScenario = R"JS(
start(async (report) => {
  report.geometry = await post('test:window_geometry', {});
  report.viewport = { width: window.innerWidth, height: window.innerHeight };
});
)JS";

TEST(FirstWindow, FitsTheScreen) {
  struct Case {
    const char* screen;
    int width, height;
    bool full_size;  // room for the configured 1280 x 800 page
  };
  for (const Case& c : {Case{"1280x800x24", 1280, 800, false}, Case{"1024x600x24", 1024, 600, false},
                        Case{"1600x1000x24", 1600, 1000, true}}) {
    SCOPED_TRACE(c.screen);
    TempDir home;
    auto child = start_window_script(home, kScenario, nlohmann::json::object(), {}, c.screen);
    auto report = read_report(*child);
    ASSERT_TRUE(report) << child->stderr_text();
    ASSERT_FALSE(report->contains("error")) << report->dump(2);
    ASSERT_EQ((*report)["geometry"]["ok"], true) << report->dump(2);
    const nlohmann::json& geometry = (*report)["geometry"]["value"];
    const nlohmann::json& frame = geometry["frame"];
    EXPECT_EQ(geometry["monitor"]["width"], c.width);
    EXPECT_EQ(geometry["monitor"]["height"], c.height);
    EXPECT_GE(frame["x"].get<int>(), 0) << geometry.dump();
    EXPECT_GE(frame["y"].get<int>(), 0) << geometry.dump();
    EXPECT_LE(frame["x"].get<int>() + frame["width"].get<int>(), c.width) << geometry.dump();
    EXPECT_LE(frame["y"].get<int>() + frame["height"].get<int>(), c.height) << geometry.dump();
    if (c.full_size) {
      EXPECT_EQ((*report)["viewport"], (nlohmann::json{{"width", 1280}, {"height", 800}}));
    }
    EXPECT_EQ(child->wait(std::chrono::seconds(120)), 0) << child->stderr_text();
  }
}

// Covers the page with one colour and takes the screen.
constexpr const char* kMarkedScenario = R"JS(
start(async (report) => {
  report.geometry = await post('test:window_geometry', {});
  report.viewport = { width: window.innerWidth, height: window.innerHeight };
  const mark = document.createElement('div');
  mark.style.cssText = 'position:fixed;left:0;top:0;right:0;bottom:0;background:#ff00ff;z-index:2147483647';
  document.body.appendChild(mark);
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  await sleep(1000);
  report.shot = await post('test:screenshot', { path: config.shot });
});
)JS";

TEST(FirstWindow, ShowsTheWholePageOnASmallWaylandOutput) {
  TempDir home;
  std::string why_not;
  auto weston = WestonCompositor::start(home, why_not, 1280, 800);
  if (!weston) GTEST_SKIP() << "no Wayland compositor can start here: " << why_not;
  const std::string shot = home.path() + "/screen.png";
  auto child = start_window_script_under_weston(home, kMarkedScenario, *weston, {{"shot", shot}});
  auto report = read_report(*child);
  ASSERT_TRUE(report) << child->stderr_text() << "\nweston:\n" << weston->log();
  ASSERT_FALSE(report->contains("error")) << report->dump(2);
  ASSERT_EQ((*report)["shot"]["ok"], true) << report->dump(2);
  EXPECT_EQ((*report)["geometry"]["value"]["monitor"]["width"], 1280) << report->dump(2);
  EXPECT_EQ((*report)["geometry"]["value"]["monitor"]["height"], 800) << report->dump(2);

  // Where the page's colour is on the screen: all of the page, nothing of it cut off by an
  // edge of the screen or hidden under the compositor's panel.
  GError* error = nullptr;
  GdkPixbuf* image = gdk_pixbuf_new_from_file(shot.c_str(), &error);
  ASSERT_NE(image, nullptr) << (error ? error->message : "");
  int left = gdk_pixbuf_get_width(image), top = gdk_pixbuf_get_height(image), right = -1, bottom = -1;
  for (int y = 0; y < gdk_pixbuf_get_height(image); ++y)
    for (int x = 0; x < gdk_pixbuf_get_width(image); ++x)
      if (near(pixel(image, x, y), Rgb{255, 0, 255})) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
  EXPECT_EQ(gdk_pixbuf_get_width(image), 1280);
  EXPECT_EQ(gdk_pixbuf_get_height(image), 800);
  g_object_unref(image);
  const nlohmann::json& viewport = (*report)["viewport"];
  ASSERT_GE(right, 0) << "the page is not on the screen";
  EXPECT_EQ(right - left + 1, viewport["width"].get<int>()) << "page seen at x " << left << ".." << right;
  EXPECT_EQ(bottom - top + 1, viewport["height"].get<int>()) << "page seen at y " << top << ".." << bottom;
  EXPECT_EQ(child->wait(std::chrono::seconds(120)), 0) << child->stderr_text();
}

}  // namespace
}  // namespace rh::test
