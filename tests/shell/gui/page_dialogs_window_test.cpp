// The page's script dialogs in the real window (Xvfb, the real front-end): they are the
// program's own boxes, titled with its name and held over its window, and they answer the page;
// a cancelled Export Backup tells the user nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/window_script.hpp"
#include "support/xvfb_window.hpp"

namespace rh::test {
namespace {

namespace fs = std::filesystem;

// Each test:answer_message_dialog is posted before the action that opens its box. Its reply
// arrives once that box is answered and carries the box's title, text and whether it is held over
// the main window. Without accept, the reset confirm is answered No; with accept, the prompt keeps
// its default. window.alert is replaced before Export Backup so that any alert the cancel raised
// is recorded, not shown.
constexpr const char* kScenario = R"JS(
start(async (report) => {
  const button = (text) => [...document.querySelectorAll('button')].find(
    (b) => b.getClientRects().length > 0 && b.textContent.trim() === text);
  (await until('the Settings tab', () => button('Settings'))).click();

  // The page's own confirm (Reset to Defaults), answered No; then a prompt and an alert.
  let told = post('test:answer_message_dialog', {});
  (await until('the Reset to Defaults button', () => button('Reset to Defaults'))).click();
  report.confirm = await told;
  told = post('test:answer_message_dialog', { accept: true });
  report.promptAnswer = window.prompt('Name of the feed?', 'harbour');
  report.prompt = await told;
  told = post('test:answer_message_dialog', {});
  window.alert('Saved.');
  report.alert = await told;

  // Export Backup, its save dialog cancelled: no alert, no notice.
  const alerts = [];
  window.alert = (text) => alerts.push(String(text));
  const answered = post('test:answer_file_dialog', { response: 'cancel' });
  (await until('the Export Backup button', () => button('Export Backup'))).click();
  report.saveDialog = await answered;
  report.finished = await until('the save told', () => (events['page-download://finished'] || [])[0]);
  await sleep(1000);
  report.alerts = alerts;
  report.notice = [...document.querySelectorAll('[role=status]')].map((n) => n.textContent.trim());
});
)JS";

// The scenario drives the real Settings tab, so the page's own texts are checked as they stand.
TEST(PageDialogs, AreTheProgramsOwnAndACancelledExportTellsNothing) {
  TempDir home;
  const fs::path saved = fs::path(home.path()) / "Saved";
  fs::create_directories(saved);
  fs::create_directories(fs::path(home.path()) / "config");
  // Points the download folder at Saved, where the save dialog starts. This makes the empty check
  // at the end show that the cancelled export wrote nothing.
  std::ofstream(fs::path(home.path()) / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << saved.string() << "\"\n";
  // XDG_CONFIG_HOME must name the folder holding user-dirs.dirs, or the download folder written
  // above is not read.
  auto child = start_window_script(home, kScenario, nlohmann::json::object(),
                                   {{"XDG_CONFIG_HOME", home.path() + "/config"}});
  // Three dialogs, one file dialog and a one-second pause run before the report, so the wait is
  // longer than the default.
  auto reported = read_report(*child, std::chrono::seconds(300));
  ASSERT_TRUE(reported) << child->stderr_text();
  const nlohmann::json& report = *reported;
  ASSERT_FALSE(report.contains("error")) << report.dump(2);

  // All three boxes share the same title and parenting rules, so one loop checks them.
  // SCOPED_TRACE names the box that fails.
  for (const char* box : {"confirm", "prompt", "alert"}) {
    SCOPED_TRACE(box);
    ASSERT_EQ(report[box]["ok"], true) << report.dump(2);
    EXPECT_EQ(report[box]["value"]["title"], "Reelharbour Desktop");
    EXPECT_EQ(report[box]["value"]["modal_over_main"], true);
  }
  EXPECT_EQ(report["confirm"]["value"]["text"], "Are you sure you want to reset all Reelharbour settings to defaults?");
  EXPECT_EQ(report["prompt"]["value"]["text"], "Name of the feed?");
  // The prompt was accepted without typing, so it returns its default, harbour.
  EXPECT_EQ(report["promptAnswer"], "harbour");
  EXPECT_EQ(report["alert"]["value"]["text"], "Saved.");

  EXPECT_EQ(report["saveDialog"]["ok"], true) << report.dump(2);
  EXPECT_EQ(report["finished"]["status"], "cancelled") << report.dump(2);
  EXPECT_EQ(report["alerts"], nlohmann::json::array());
  // No element with role status holds any text after the cancel, matching the empty alert list.
  EXPECT_EQ(report["notice"], nlohmann::json::array());
  // Saved started empty, so any file here came from the cancelled save.
  EXPECT_TRUE(fs::is_empty(saved));
  EXPECT_EQ(child->wait(std::chrono::seconds(120)), 0) << child->stderr_text();
}

}  // namespace
}  // namespace rh::test
