// The window's identity and page policy under Xvfb: the logo as the window's icon, read back
// from the window's X11 icon list as a window manager sees it, and the page running its own
// scripts while an injected inline script is refused.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "platform/window_icon.hpp"
#include "shell/run.hpp"
#include "support/shell_test_commands.hpp"
#include "support/xvfb_window.hpp"

namespace rh::test {
namespace {

constexpr const char* kPageScript = R"JS(
(() => {
  const post = (cmd, args) => window.webkit.messageHandlers.reelharbour.postMessage({ cmd, args });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const run = async () => {
    const report = {};
    let violations = 0;
    document.addEventListener('securitypolicyviolation', () => { violations += 1; });
    const inline = document.createElement('script');
    inline.textContent = 'window.__rhInlineRan = true;';
    document.head.appendChild(inline);
    // The front-end's own scripts render into #root under the same policy.
    const deadline = Date.now() + 60000;
    while (!(document.getElementById('root')?.childElementCount > 0) && Date.now() < deadline) await sleep(50);
    report.rendered = document.getElementById('root')?.childElementCount > 0;
    report.inlineRan = window.__rhInlineRan === true;
    report.violations = violations;
    const link = document.querySelector('link[rel="icon"]');
    report.icon = link ? link.getAttribute('href') : null;
    report.windowIcon = await post('test:window-icon', {});
    await post('test:report', report);
    await post('test:close', {});
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', run);
  else run();
})();
)JS";

// The window's _NET_WM_ICON as {sizes, whether the 32 x 32 image is the built-in icon}.
nlohmann::json window_icon_report() {
  nlohmann::json report{{"sizes", nlohmann::json::array()}, {"builtIn", false}};
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    GtkWidget* widget = GTK_WIDGET(w->data);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    if (!gtk_widget_get_visible(widget) || !gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) continue;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk_window));
    Atom property = XInternAtom(display, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, GDK_WINDOW_XID(gdk_window), property, 0, 1 << 20, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) != Success || !data)
      continue;
    // Cardinals (longs on the client side): width, height, then width * height ARGB values.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    const auto pixels = platform::built_in_icon_pixels();
    for (unsigned long i = 0; i + 2 <= count;) {
      const unsigned long width = values[i], height = values[i + 1];
      report["sizes"].push_back({width, height});
      if (width == 32 && height == 32 && i + 2 + 1024 <= count) {
        bool same = true;
        for (std::size_t p = 0; p < 1024 && same; ++p) {
          const unsigned long argb = values[i + 2 + p];
          const unsigned char* rgba = &pixels[p * 4];
          same = ((argb >> 24) & 0xff) == rgba[3] && ((argb >> 16) & 0xff) == rgba[0] &&
                 ((argb >> 8) & 0xff) == rgba[1] && (argb & 0xff) == rgba[2];
        }
        report["builtIn"] = same;
      }
      i += 2 + width * height;
    }
    XFree(data);
  }
  g_list_free(windows);
  return report;
}

TEST(DISABLED_IdentityWindowChild, Run) {
  if (!std::getenv("RH_IDENTITY_GUI_CHILD")) GTEST_SKIP() << "only run as a child";
  shell::RunOptions options;
  options.extra_commands = window_test_commands([](const json::Value&) { return std::string(); });
  options.extra_commands.push_back({"test:window-icon", [](const shell::AppHandle&, shell::Invocation call) {
                                      call.reply(shell::Reply::resolve(json::Value::parse(window_icon_report().dump())));
                                    }});
  options.page_script = kPageScript;
  std::string name = "reelharbour";
  char* argv[] = {name.data(), nullptr};
  const int status = shell::run(1, argv, std::move(options));
  std::fflush(nullptr);
  std::_Exit(status);
}

TEST(IdentityWindow, ShowsTheLogoAsItsIconAndRunsOnlyItsOwnScripts) {
  TempDir home;
  auto child = start_self_under_xvfb("DISABLED_IdentityWindowChild.Run", home, {{"RH_IDENTITY_GUI_CHILD", "1"}});
  auto report = read_report(*child);
  ASSERT_TRUE(report) << child->stderr_text();
  EXPECT_EQ((*report)["windowIcon"]["builtIn"], true) << report->dump();
  EXPECT_EQ((*report)["rendered"], true);
  EXPECT_EQ((*report)["inlineRan"], false);
  EXPECT_GE((*report)["violations"].get<int>(), 1);
  EXPECT_EQ((*report)["icon"], "/reelharbour.svg");
  EXPECT_EQ(child->wait(std::chrono::seconds(120)), 0);
}

}  // namespace
}  // namespace rh::test
