#pragma once
// For window tests that drive the program's real page with a script of their own: the test
// program starts itself again under Xvfb (or weston) running only the child test below; the child opens
// the window with the script in its page (after a small prelude) and the test commands of
// xvfb_window, file_dialog_answer, reply_text and window_probe; the page reports on standard output.
//
// The prelude gives the script:
//   post(cmd, args)           the page's own call of a command (resolves with {ok, ...});
//                             test:screenshot saves the screen at args.path
//   sleep(ms), until(what, check, ms = 120000)   waiting for a state, with a bound
//   events[name]              every event delivered to the page, by name
//   config                    the JSON the test gave
//   start(async (report) => {...})   runs once the document is there, then posts the report
//                             ({error} added when the scenario throws) and closes the window

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/shell_child_process.hpp"

namespace rh::test {

// The child's name, for a test file to define as
//   TEST(DISABLED_WindowScriptChild, Run) { run_window_script_child(); }
inline constexpr const char* kWindowScriptChild = "DISABLED_WindowScriptChild.Run";

// Runs the window with the script named by the environment; skips when not run as a child.
void run_window_script_child();

// Starts the child with `scenario` in its page, its home under `home`, on a screen of `screen`.
std::unique_ptr<ChildProcess> start_window_script(const TempDir& home, const std::string& scenario,
                                                  const nlohmann::json& config = nlohmann::json::object(),
                                                  std::map<std::string, std::optional<std::string>> env = {},
                                                  const std::string& screen = "1400x900x24");

class WestonCompositor;

// The same child as a Wayland client of `weston`.
std::unique_ptr<ChildProcess> start_window_script_under_weston(const TempDir& home, const std::string& scenario,
                                                               const WestonCompositor& weston,
                                                               const nlohmann::json& config = nlohmann::json::object(),
                                                               std::map<std::string, std::optional<std::string>> env = {});

}  // namespace rh::test
