// Where the folder chooser starts for the download-folder setting, on real folders: a relative
// setting lies below the home folder, whatever the working folder, and a folder that is not
// there yet starts the chooser at its nearest existing parent.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "storage/folder_commands.hpp"
#include "storage_fixture.hpp"

namespace rh::storage::test {
namespace {

namespace fs = std::filesystem;

TEST(PickerStartFolder, ResolvesBelowHomeAndFallsBackToTheNearestExistingParent) {
  TempDir home;
  TempDir elsewhere;
  fs::create_directories(home.path() / "Downloads");
  fs::create_directories(home.path() / "Films");
  std::ofstream(home.path() / "Films" / "notes.txt") << "x";
  // The working folder has the setting's folders whole: it must not be taken.
  fs::create_directories(elsewhere.path() / "Downloads" / "Reelharbour");
  const fs::path previous = fs::current_path();
  fs::current_path(elsewhere.path());
  const auto env = platform::Environment::from_map({{"HOME", home.path().string()}});

  struct Case {
    const char* what;
    std::optional<std::string> setting;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"absent", std::nullopt, std::nullopt},
      {"blank", " \t", std::nullopt},
      {"the default, its last folder missing", "Downloads/Reelharbour", home.path() / "Downloads"},
      {"relative and there, blanks trimmed", "  Films ", home.path() / "Films"},
      {"relative, nothing of it there", "Media/Anime", home.path()},
      {"absolute and there", elsewhere.path().string(), elsewhere.path()},
      {"absolute, missing below a folder", (elsewhere.path() / "a" / "b").string(), elsewhere.path()},
      {"a file, not a folder", (home.path() / "Films" / "notes.txt").string(), home.path() / "Films"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(picker_start_folder(c.setting, env), c.expected);
  }
  fs::current_path(previous);
}

}  // namespace
}  // namespace rh::storage::test
