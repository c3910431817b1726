// Removing packages through the commands: which files belong to a name, the engine restart
// when a file cannot be deleted, removing every package, and the orphan clean-up.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <string>

#include <fmt/format.h>
#include <vector>

#include "extensions/package_fixture.hpp"
#include "extensions/package_removal.hpp"
#include "extensions/repository_records.hpp"
#include "storage/repository_rows.hpp"

namespace rh::test {
namespace {

using extensions::PluginManifest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Removal tests start with an existing plugins folder. The one test that needs it missing deletes
// it.
class PackageRemoval : public PackagesTest {
 protected:
  void SetUp() override {
    PackagesTest::SetUp();
    fs::create_directories(plugins);
  }
  // Each file gets an archive whose manifest name is the file's stem, so "Anime World 2.rh3" holds
  // a package named "Anime World 2".
  void files(const std::vector<std::string>& names) {
    for (const auto& n : names) write_file(plugins / n, package_bytes(fs::path(n).stem().string()));
  }
  // Stores a repository offering plugins with these names and internal names.
  void store_repository(const std::string& url, const std::vector<std::pair<std::string, std::string>>& offered) {
    // Each offered name becomes a manifest. Its internal_name is set only when a non-empty
    // internal name is given.
    extensions::RepositoryManifest repo{"R", url, std::nullopt, {}};
    for (const auto& [name, internal] : offered) {
      PluginManifest p;
      p.id = name;
      p.name = name;
      if (!internal.empty()) p.internal_name = internal;
      p.plugin_url = "https://x.org/" + name + ".rh3";
      repo.plugins.push_back(p);
    }
    // The record carries the number of offered plugins. It is stored together with the serialized
    // manifest, where the removal commands read the offered names.
    storage::RepositoryRecord record{"R", url, std::nullopt, std::nullopt, repo.plugins.size(), 1};
    storage::upsert_repository(*app->state()->database, record, extensions::write_repository_manifest(repo));
  }
};

// Matching ignores letter case, including letters such as "Ä" and "ä". It also ignores the file's
// extension and whether words are joined by a space, an underscore, a hyphen or nothing. A name
// with its own extension, such as "Anime_World.RH3", still matches. An extra word such as "2"
// breaks the match, and an empty name matches no file.
TEST(PackageFiles, AFileBelongsToANameByItsKeys) {
  struct Case {
    std::string file;
    std::string name;
    bool belongs;
  };
  const std::vector<Case> cases = {
      {"anime_world.rh3", "Anime World", true},   {"Anime World.jar", "Anime World", true},
      {"AnimeWorld.rh3", "Anime World", true},    {"anime-world.txt", "Anime World", true},
      {"Anime World 2.rh3", "Anime World", false}, {"anime_world.rh3", "Anime_World.RH3", true},
      {"ÄRGER.rh3", "ärger", true},               {"x.rh3", "", false},
      {".rh3", ".RH3", true},                     {"Other.rh3", "Anime World", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extensions::package_file_belongs_to(c.file, c.name), c.belongs) << c.file << " / " << c.name;
  }
}

TEST_F(PackageRemoval, DeletePluginRemovesEveryFileOfTheName) {
  // Four of these five files belong to "Anime World" by the rules above, so only "Anime World
  // 2.rh3" must remain.
  files({"anime_world.rh3", "Anime World.jar", "AnimeWorld.rh3", "anime-world.txt", "Anime World 2.rh3"});
  EXPECT_EQ(app->value_of("delete_plugin", {{"name", "Anime World"}}), nullptr);
  EXPECT_THAT(folder_names(plugins), ElementsAre("Anime World 2.rh3"));

  // A name that matches no file is not an error and prints nothing.
  testing::internal::CaptureStdout();
  EXPECT_EQ(app->value_of("delete_plugin", {{"name", "Nothing"}}), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_THAT(folder_names(plugins), ElementsAre("Anime World 2.rh3"));
}

TEST_F(PackageRemoval, AFileThatCannotBeDeletedRestartsTheEngineAndTheRestGoes) {
  files({"Anime World.jar"});
  // The .rh3 path is a non-empty folder, so deleting it as a file fails while the .jar next to it
  // is still removed.
  fs::create_directories(plugins / "anime_world.rh3" / "inside");  // a folder: unlink fails
  testing::internal::CaptureStdout();
  EXPECT_EQ(app->value_of("delete_plugin", {{"name", "Anime World"}}), nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string line =
      "[Plugins] File delete for 'Anime World' locked/failed (Is a directory (os error 21)). Will release lock via "
      "engine restart.";
  EXPECT_THAT(out, HasSubstr(line));
  // The first and last positions of the line are equal only when it appears exactly once.
  EXPECT_EQ(out.find(line), out.rfind(line));  // once: the second pass is silent
  EXPECT_THAT(folder_names(plugins), ElementsAre("anime_world.rh3"));
  // The engine was started again (here it cannot be: no Java), and not marked ready.
  EXPECT_TRUE(engine->last_error().has_value());
  EXPECT_FALSE(engine->ready().load());
}

// Another program that may not be killed holds the engine port. Deleting
// a file does not need the engine stopped, so the removals still delete every file they can;
// they only start no engine, since none could listen there, and the reason is the last error.
TEST_F(PackageRemoval, AnEnginePortHeldByAnotherProgramStillLetsTheFilesGo) {
  // ForeignListener holds the engine's port for the rest of the test.
  ForeignListener holder(engine->port());
  const std::string held = fmt::format("Engine port {} is in use by another program", engine->port());

  files({"Anime World.jar", "Kept.rh3"});
  fs::create_directories(plugins / "anime_world.rh3" / "inside");  // a folder: unlink fails
  // The folder cannot be deleted, but the .jar is, and "Kept.rh3" does not belong to the name.
  EXPECT_EQ(app->value_of("delete_plugin", {{"name", "Anime World"}}), nullptr);
  EXPECT_THAT(folder_names(plugins), ElementsAre("Kept.rh3", "anime_world.rh3"));
  ASSERT_TRUE(engine->last_error());
  EXPECT_THAT(*engine->last_error(), HasSubstr(held)) << "no start was tried after the refusal";

  fs::remove_all(plugins / "anime_world.rh3");
  files({"other.jar"});
  // The two .jar and .rh3 files, "Kept.rh3" and "other.jar", are removed, which counts 2. The last
  // error still names the held port, so no start was tried.
  EXPECT_EQ(app->value_of("uninstall_all_plugins"), 2);
  EXPECT_THAT(folder_names(plugins), IsEmpty());
  EXPECT_THAT(*engine->last_error(), HasSubstr(held));
  EXPECT_FALSE(engine->ready().load());
}

TEST_F(PackageRemoval, UninstallAllRemovesPackagesOfEitherCaseOnly) {
  // Upper- and lowercase .rh3 and .jar files are removed, which counts 4. "notes.txt" stays.
  // ".rh3" also stays: with a leading dot and nothing else, it has no extension.
  files({"a.rh3", "b.jar", "c.RH3", "d.Jar", "notes.txt", ".rh3"});
  EXPECT_EQ(app->value_of("uninstall_all_plugins"), 4);
  EXPECT_THAT(folder_names(plugins), ElementsAre(".rh3", "notes.txt"));

  // A missing plugins folder counts 0 and is not an error.
  fs::remove_all(plugins);
  EXPECT_EQ(app->value_of("uninstall_all_plugins"), 0);
}

// The expected state depends on "a.rh3" being handled before the folder "m.jar" and "z.rh3" after
// it. The first failure ends the call with the system's error, and "z.rh3" is never reached.
TEST_F(PackageRemoval, UninstallAllStopsAtTheFirstFileItCannotDelete) {
  files({"a.rh3", "z.rh3"});
  fs::create_directories(plugins / "m.jar" / "inside");
  EXPECT_EQ(app->error_of("uninstall_all_plugins"), "Is a directory (os error 21)");
  EXPECT_THAT(folder_names(plugins), ElementsAre("m.jar", "z.rh3"));
}

// With no stored repository, nothing claims any package. Every .rh3 and .jar is removed, and other
// files are left alone.
TEST_F(PackageRemoval, WithoutRepositoriesEveryPackageIsAnOrphan) {
  files({"a.rh3", "b.jar", "notes.txt"});
  EXPECT_EQ(app->value_of("cleanup_orphaned_plugins"), 2);
  EXPECT_THAT(folder_names(plugins), ElementsAre("notes.txt"));
}

// A package is kept when an offered name matches its name ignoring case ("KEPT BY NAME"). It is
// also kept when an offered internal name matches its name ("kept by internal"). The two unclaimed
// packages are removed, which counts 2.
TEST_F(PackageRemoval, OrphansAreThePackagesNoRepositoryClaims) {
  files({"Kept By Name.rh3", "Kept By Internal.rh3", "Orphan.rh3", "Orphan Too.jar"});
  store_repository("https://r1.org/repo.json", {{"KEPT BY NAME", ""}});
  store_repository("https://r2.org/repo.json", {{"Display", "kept by internal"}, {"Unrelated", ""}});
  EXPECT_EQ(app->value_of("cleanup_orphaned_plugins"), 2);
  EXPECT_THAT(folder_names(plugins), ElementsAre("Kept By Internal.rh3", "Kept By Name.rh3"));

  // Every package claimed: nothing to do.
  EXPECT_EQ(app->value_of("cleanup_orphaned_plugins"), 0);
  EXPECT_EQ(folder_names(plugins).size(), 2u);
}

// A package's internal name is compared with offered names, so "SAME" claims it. It is never
// compared with the offered internal name "Same".
TEST(PackageOrphans, InternalNamesAreNeverComparedWithEachOther) {
  PluginManifest package;
  package.name = "Package";
  package.internal_name = "Same";
  PluginManifest offered;
  offered.name = "Offered";
  offered.internal_name = "Same";
  EXPECT_THAT(extensions::orphaned_package_names({package}, {offered}), ElementsAre("Package"));
  offered.name = "SAME";
  EXPECT_THAT(extensions::orphaned_package_names({package}, {offered}), IsEmpty());
}

// When the repositories cannot be read, the clean-up fails with the SQLite error instead of
// treating the stored set as empty. Treating it as empty would remove every package, as the test
// without repositories shows.
TEST_F(PackageRemoval, UnreadableRepositoriesStopTheCleanUpWithTheDatabaseError) {
  files({"a.rh3", "b.jar"});
  app->state()->database->with_connection([](SQLite::Database& db) { db.exec("DROP TABLE repositories"); });
  EXPECT_THAT(app->error_of("cleanup_orphaned_plugins"), HasSubstr("no such table: repositories"));
  EXPECT_THAT(folder_names(plugins), ElementsAre("a.rh3", "b.jar"));
}

}  // namespace
}  // namespace rh::test
