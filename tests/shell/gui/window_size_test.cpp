// The first window on screens of several sizes (Xvfb, no window manager): it opens whole on
// the screen, at its configured size where the screen has room for it.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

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

}  // namespace
}  // namespace rh::test
