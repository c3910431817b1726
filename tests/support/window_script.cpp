/*
 * Runs a script written by a test inside the real window, in a child copy of this test program.
 * The parent writes the config, prelude and scenario into one file under home and names it in
 * RH_WINDOW_SCRIPT. The child test reads that file, runs the shell with it as the page script
 * together with the test commands, and exits with the shell's status.
 */
#include "support/window_script.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shell/run.hpp"
#include "support/file_dialog_answer.hpp"
#include "support/reply_text.hpp"
#include "support/weston_window.hpp"
#include "support/window_probe.hpp"
#include "support/xvfb_window.hpp"

namespace rh::test {

namespace {

constexpr const char* kScriptVariable = "RH_WINDOW_SCRIPT";

// The getter and setter on __reelharbour_emit let the page still install its own emitter while
// every event is first recorded in events. until polls every 100 ms and throws once its time is
// up. start posts the report and then closes even when the scenario throws.
constexpr const char* kPrelude = R"JS(
const post = (cmd, args) => window.webkit.messageHandlers.reelharbour.postMessage({ cmd, args });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const events = {};
let pageEmit = null;
Object.defineProperty(window, '__reelharbour_emit', {
  configurable: true,
  get: () => (name, payload) => { (events[name] ||= []).push(payload); if (pageEmit) pageEmit(name, payload); },
  set: (f) => { pageEmit = f; } });
const until = async (what, check, ms = 120000) => {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(100);
  }
};
const start = (scenario) => {
  const run = async () => {
    const report = {};
    try {
      await scenario(report);
    } catch (e) {
      report.error = String((e && e.message) || e) + ' ' + String((e && e.stack) || '');
    }
    await post('test:report', report);
    await post('test:close', {});
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', run);
  else run();
};
)JS";

}  // namespace

void run_window_script_child() {
  const char* script = std::getenv(kScriptVariable);
  // Without the variable this is the disabled test run on its own, not as a child, so it skips.
  if (!script) GTEST_SKIP() << "only run as a child";
  std::ifstream in(script);
  std::stringstream text;
  text << in.rdbuf();
  shell::RunOptions options;
  // A screenshot is saved where the script asks ({path}).
  const ScreenshotPath path = [](const json::Value& args) { return args.is_object() ? args.value("path", "") : ""; };
  // Under weston the screenshot comes from weston-screenshooter, since this client cannot read the
  // root window there.
  options.extra_commands = running_under_weston() ? weston_window_test_commands(path) : window_test_commands(path);
  options.extra_commands.push_back(file_dialog_command());
  options.extra_commands.push_back(reply_text_command());
  for (auto& c : window_probe_commands()) options.extra_commands.push_back(std::move(c));
  options.page_script = text.str();
  std::string name = "reelharbour";
  // shell::run gets a one-entry argv of its own, so GoogleTest's flags on the real command line
  // never reach it.
  char* argv[] = {name.data(), nullptr};
  const int status = shell::run(1, argv, std::move(options));
  std::fflush(nullptr);
  // _Exit ends the process with the shell's status without returning to GoogleTest or running
  // static destructors; the flush first keeps buffered output from being lost.
  std::_Exit(status);
}

namespace {

// Writes the page script under `home` and names it in `env`.
void write_page_script(const TempDir& home, const std::string& scenario, const nlohmann::json& config,
                       std::map<std::string, std::optional<std::string>>& env) {
  const std::string path = home.path() + "/page.js";
  // The wrapping function gives config, the prelude's names and the scenario one shared scope with
  // no page globals. config is written as a JSON literal, which JavaScript reads as an object.
  std::ofstream(path) << "(() => {\nconst config = " << config.dump() << ";\n" << kPrelude << scenario << "\n})();\n";
  // Assignment, unlike insert, replaces any RH_WINDOW_SCRIPT the caller put in env.
  env[kScriptVariable] = path;
}

}  // namespace

std::unique_ptr<ChildProcess> start_window_script(const TempDir& home, const std::string& scenario,
                                                  const nlohmann::json& config,
                                                  std::map<std::string, std::optional<std::string>> env,
                                                  const std::string& screen) {
  write_page_script(home, scenario, config, env);
  return start_self_under_xvfb(kWindowScriptChild, home, std::move(env), screen);
}

std::unique_ptr<ChildProcess> start_window_script_under_weston(const TempDir& home, const std::string& scenario,
                                                               const WestonCompositor& weston,
                                                               const nlohmann::json& config,
                                                               std::map<std::string, std::optional<std::string>> env) {
  write_page_script(home, scenario, config, env);
  return start_self_under_weston(kWindowScriptChild, home, weston, std::move(env));
}

}  // namespace rh::test
