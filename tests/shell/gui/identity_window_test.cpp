// The window's identity and page policy under Xvfb: the logo as the window's icon, read back
// from the window's X11 icon list as a window manager sees it, and the page running its own
// scripts while an injected inline script is refused.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "shell/run.hpp"
#include "support/shell_test_commands.hpp"
#include "support/window_icon_report.hpp"
#include "support/xvfb_window.hpp"

namespace rh::test {
namespace {

// The page's own script: it counts policy violations from before the inline script is appended, so
// the refusal is caught. It then waits up to 60 seconds for the front-end to fill #root, reports
// what it saw plus the window icon the shell reads back, and asks the shell to close.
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

// The GUI half. It runs only when the parent sets RH_IDENTITY_GUI_CHILD, and the DISABLED_ prefix
// keeps it out of an ordinary test run.
TEST(DISABLED_IdentityWindowChild, Run) {
  if (!std::getenv("RH_IDENTITY_GUI_CHILD")) GTEST_SKIP() << "only run as a child";
  shell::RunOptions options;
  // The lambda turns a command's arguments into a string. Here it is always empty, where the
  // end-to-end test builds a screenshot path from them.
  options.extra_commands = window_test_commands([](const json::Value&) { return std::string(); });
  // Answers test:window-icon with the icon report, re-parsed from its dump into the shell's
  // json::Value so it can resolve the page's promise.
  options.extra_commands.push_back({"test:window-icon", [](const shell::AppHandle&, shell::Invocation call) {
                                      call.reply(shell::Reply::resolve(json::Value::parse(window_icon_report().dump())));
                                    }});
  options.page_script = kPageScript;
  std::string name = "reelharbour";
  char* argv[] = {name.data(), nullptr};
  const int status = shell::run(1, argv, std::move(options));
  // std::_Exit runs no destructors or atexit handlers, so buffered output must be flushed first or
  // the parent would not see it.
  std::fflush(nullptr);
  std::_Exit(status);
}

TEST(IdentityWindow, ShowsTheLogoAsItsIconAndRunsOnlyItsOwnScripts) {
  TempDir home;
  // Starts this same test binary under Xvfb, running only the child test with its variable set.
  // The page's report comes back through read_report.
  auto child = start_self_under_xvfb("DISABLED_IdentityWindowChild.Run", home, {{"RH_IDENTITY_GUI_CHILD", "1"}});
  auto report = read_report(*child);
  ASSERT_TRUE(report) << child->stderr_text();
  // windowIcon is the command's reply, so the report sits under value.
  EXPECT_EQ((*report)["windowIcon"]["value"]["builtIn"], true) << report->dump();
  EXPECT_EQ((*report)["rendered"], true);
  EXPECT_EQ((*report)["inlineRan"], false);
  // The inline script not running is only meaningful with at least one violation, which shows the
  // policy refused it rather than it failing.
  EXPECT_GE((*report)["violations"].get<int>(), 1);
  EXPECT_EQ((*report)["icon"], "/reelharbour.svg");
  // The child closes itself after reporting and must exit with 0 within 120 seconds.
  EXPECT_EQ(child->wait(std::chrono::seconds(120)), 0);
}

}  // namespace
}  // namespace rh::test
