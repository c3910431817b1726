/*
 * Starts this test program again under xvfb-run and gives that child the screenshot and close
 * commands. For the parent it reads the child's report and offers pixel helpers. read_report waits
 * for the report line on the child's standard output. The PNG files saved by test:screenshot are
 * what the parent then reads with pixel, near and colour_share.
 */
#include "support/xvfb_window.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

#include "support/free_port.hpp"
#include "support/shell_test_commands.hpp"

namespace rh::test {

std::unique_ptr<ChildProcess> start_self_under_xvfb(const std::string& child_test, const TempDir& home,
                                                    std::map<std::string, std::optional<std::string>> env,
                                                    const std::string& screen) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // xvfb-run -a looks for a free display from this number on; spreading the start keeps tests
  // that run at the same time from racing for one number.
  const std::string first_display = std::to_string(100 + getpid() % 800);
  // insert keeps entries already in env, so the caller's values win. DISPLAY and WAYLAND_DISPLAY
  // are removed so the child sees only the display xvfb-run gives it.
  env.insert({{"HOME", home.path()},
              {"XDG_DATA_HOME", home.path() + "/data"},
              {"USERPROFILE", std::nullopt},
              {"REELHARBOUR_ENGINE_PORT", std::to_string(free_port())},
              {"DISPLAY", std::nullopt},
              {"WAYLAND_DISPLAY", std::nullopt}});
  return std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/bin/xvfb-run", "-a", "-n", first_display, "-s", "-screen 0 " + screen, self,
                               "--gtest_also_run_disabled_tests", "--gtest_filter=" + child_test},
      std::move(env));
}

std::optional<nlohmann::json> read_report(ChildProcess& child, std::chrono::seconds deadline) {
  constexpr std::string_view prefix = "[Test] report ";
  // The first line with the prefix is taken; all other output is passed over.
  auto line = child.line_matching([&](const std::string& l) { return l.starts_with(prefix); }, deadline);
  if (!line) return std::nullopt;
  // The rest of the line must be JSON; nlohmann::json::parse throws on anything else.
  return nlohmann::json::parse(line->substr(prefix.size()));
}

std::vector<shell::ShellCommand> window_test_commands(ScreenshotPath screenshot_path) {
  auto commands = shell_test_commands();
  commands.push_back({"test:screenshot", [screenshot_path = std::move(screenshot_path)](
                                             const shell::AppHandle&, shell::Invocation call) {
                        const std::string path = screenshot_path(call.body.json);
                        // Reads the root window, so the shot is the whole screen, other windows
                        // and decorations included.
                        GdkWindow* root = gdk_get_default_root_window();
                        GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                                     gdk_window_get_height(root));
                        GError* error = nullptr;
                        // Rejected with "no screenshot" when the pixels could not be read, the
                        // path is empty or saving fails.
                        const bool saved =
                            shot && !path.empty() && gdk_pixbuf_save(shot, path.c_str(), "png", &error, nullptr);
                        if (error) g_error_free(error);
                        if (shot) g_object_unref(shot);
                        call.reply(saved ? shell::Reply::resolve(path) : shell::Reply::reject("no screenshot"));
                      }});
  commands.push_back({"test:close", [](const shell::AppHandle&, shell::Invocation call) {
                        // Replies first, then closes every visible window, so the answer goes out
                        // before the windows start closing.
                        call.reply(shell::Reply::resolve(nullptr));
                        GList* windows = gtk_window_list_toplevels();
                        for (GList* w = windows; w; w = w->next)
                          if (gtk_widget_get_visible(GTK_WIDGET(w->data))) gtk_window_close(GTK_WINDOW(w->data));
                        g_list_free(windows);
                      }});
  return commands;
}

Rgb pixel(GdkPixbuf* image, int x, int y) {
  // x and y must lie within the image. Only the first three channels are read, so any alpha
  // channel is ignored.
  const guint8* p = gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) +
                    x * gdk_pixbuf_get_n_channels(image);
  return {p[0], p[1], p[2]};
}

bool near(Rgb a, Rgb b, int tolerance) {
  // Strictly less than: with the default 16, a difference of 15 counts as near and 16 does not.
  return std::abs(a.r - b.r) < tolerance && std::abs(a.g - b.g) < tolerance && std::abs(a.b - b.b) < tolerance;
}

double colour_share(GdkPixbuf* image, int x0, int y0, int w, int h, Rgb colour) {
  long hits = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      if (near(pixel(image, x, y), colour)) ++hits;
  // A share of the whole box: 25 matching pixels in a 10 x 10 box give 0.25.
  return static_cast<double>(hits) / (static_cast<double>(w) * h);
}

}  // namespace rh::test
