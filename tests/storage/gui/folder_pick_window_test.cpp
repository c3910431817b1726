// The folder pick in the program's own window, many times in one run, as the storage settings
// use it: the page asks for a folder, the desktop's chooser is answered (a choice, Cancel, or
// the window's close button), and a chosen folder is saved in the page's local storage and
// listed with the storage directories. A few dialogs stay open past the ten idle seconds after
// which WebKit drops the JavaScript context it reads replies in, as a user taking their time.
//
// GLib's allocator runs in its debugging form (every block from malloc, freed blocks cleared),
// so that a block used after it was freed fails here; the sanitizer build runs the same test
// with AddressSanitizer in the program.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "support/window_script.hpp"
#include "support/xvfb_window.hpp"

namespace rh::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScenario = R"JS(
start(async (report) => {
  report.rounds = [];
  for (const round of config.rounds) {
    // A choice is made on the folder itself, as a user clicks it before Select.
    const file = round.response === 'accept' ? round.folder : undefined;
    const answered = post('test:answer_file_dialog', { response: round.response, file, after_ms: round.after_ms });
    const picked = await post('select_folder', { defaultPath: round.folder });
    const dialog = await answered;
    const seen = { response: round.response, picked, dialog: dialog.ok ? dialog.value.title : dialog };
    if (picked.ok && typeof picked.value === 'string') {
      localStorage.setItem('rh-settings', JSON.stringify({ downloadPath: picked.value }));
      const listed = await post('get_storage_directories', { customDownloadPath: picked.value });
      seen.listed = listed.ok ? listed.value.find((d) => d.id === 'downloads').path : listed;
      seen.stored = JSON.parse(localStorage.getItem('rh-settings')).downloadPath;
    }
    report.rounds.push(seen);
  }
});
)JS";

TEST(DISABLED_WindowScriptChild, Run) { run_window_script_child(); }

TEST(FolderPickInTheWindow, PicksCancelsAndClosesManyTimesInOneRun) {
  TempDir home;
  nlohmann::json rounds = nlohmann::json::array();
  const char* answers[] = {"accept", "cancel", "close"};
  for (int i = 0; i < 24; ++i) {
    const fs::path folder = fs::path(home.path()) / "Films" / ("Pick " + std::to_string(i));
    fs::create_directories(folder);
    // Two dialogs (a choice and a cancel) stay open past WebKit's idle time.
    const int after_ms = i == 3 || i == 13 ? 12000 : 0;
    rounds.push_back({{"response", answers[i % 3]}, {"folder", folder.string()}, {"after_ms", after_ms}});
  }
  auto child = start_window_script(home, kScenario, {{"rounds", rounds}},
                                   {{"G_SLICE", "always-malloc"}, {"G_DEBUG", "gc-friendly"}});
  auto report = read_report(*child, std::chrono::seconds(420));
  ASSERT_TRUE(report) << child->stderr_text();
  ASSERT_FALSE(report->contains("error")) << report->dump(2);
  const nlohmann::json& seen = (*report)["rounds"];
  ASSERT_EQ(seen.size(), rounds.size()) << report->dump(2);
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    SCOPED_TRACE(seen[i].dump());
    EXPECT_EQ(seen[i].value("dialog", nlohmann::json()), "Select Reelharbour Storage Directory");
    ASSERT_EQ(seen[i]["picked"].value("ok", false), true);
    if (rounds[i]["response"] == "accept") {
      EXPECT_EQ(seen[i]["picked"].value("value", nlohmann::json()), rounds[i]["folder"]);
      EXPECT_EQ(seen[i].value("listed", nlohmann::json()), rounds[i]["folder"]);
      EXPECT_EQ(seen[i].value("stored", nlohmann::json()), rounds[i]["folder"]);
    } else {
      EXPECT_TRUE(seen[i]["picked"].value("value", nlohmann::json("absent")).is_null());
    }
  }
  EXPECT_EQ(child->wait(std::chrono::seconds(120)), 0) << child->stderr_text();
}

}  // namespace
}  // namespace rh::test
