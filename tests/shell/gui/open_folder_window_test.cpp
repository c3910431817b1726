// Open Folder in the window on a desktop with no file manager at all (no handler for folders,
// no session bus): the user is told where the folder is, and the command says so too.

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

constexpr const char* kScenario = R"JS(
start(async (report) => {
  report.opened = [];
  for (const path of config.paths) {
    const told = post('test:answer_message_dialog', {});
    const reply = await post('open_directory', { path });
    report.opened.push({ reply, told: await told });
  }
});
)JS";

TEST(OpenFolderWithoutFileManager, TellsWhereTheFolderIs) {
  TempDir home;
  TempDir empty;
  // The system's shared data (MIME types, icons, settings schemas) without its applications.
  TempDir shared;
  for (const auto& entry : fs::directory_iterator("/usr/share"))
    if (entry.path().filename() != "applications")
      fs::create_directory_symlink(entry.path(), fs::path(shared.path()) / entry.path().filename());
  const fs::path films = fs::path(home.path()) / "My Films";
  fs::create_directories(films);
  std::ofstream(films / "episode 1.mkv") << "video";
  // A missing folder (created, then told), and a file (its folder told).
  const fs::path missing = fs::path(home.path()) / "Later" / "Season 2";
  auto child = start_window_script(home, kScenario,
                                   {{"paths", {missing.string(), (films / "episode 1.mkv").string()}}},
                                   {{"XDG_DATA_DIRS", shared.path()},
                                    {"XDG_CONFIG_HOME", empty.path()},
                                    {"XDG_CONFIG_DIRS", empty.path()},
                                    {"XDG_RUNTIME_DIR", empty.path()},
                                    {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}});
  auto report = read_report(*child);
  ASSERT_TRUE(report) << child->stderr_text();
  ASSERT_FALSE(report->contains("error")) << report->dump(2);
  const nlohmann::json& opened = (*report)["opened"];
  ASSERT_EQ(opened.size(), 2u);
  const fs::path told_folders[] = {missing, films};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(told_folders[i].string());
    const nlohmann::json& reply = opened[i]["reply"];
    ASSERT_EQ(reply["ok"], false) << reply.dump();
    const std::string error = reply["error"];
    EXPECT_TRUE(error.starts_with("Failed to open Explorer: ")) << error;
    EXPECT_TRUE(error.ends_with("(the folder is " + told_folders[i].string() + ")")) << error;
    ASSERT_EQ(opened[i]["told"]["ok"], true) << opened[i].dump();
    EXPECT_EQ(opened[i]["told"]["value"]["secondary"], "The folder is at:\n" + told_folders[i].string());
  }
  EXPECT_TRUE(fs::is_directory(missing));
  EXPECT_EQ(child->wait(std::chrono::seconds(120)), 0) << child->stderr_text();
}

}  // namespace
}  // namespace rh::test
