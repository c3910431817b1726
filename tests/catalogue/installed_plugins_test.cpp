// list_installed_plugins: the installed packages with missing icons filled in from the stored
// repositories, and the catalogue's commands registered with the shell.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "extensions/installed_packages.hpp"
#include "extensions/installed_plugins.hpp"
#include "extensions/plugin_manager.hpp"
#include "extensions/repository_records.hpp"
#include "shell/command_bodies.hpp"
#include "storage/database.hpp"
#include "storage/repository_rows.hpp"
#include "support/shell_child_process.hpp"
#include "support/zip_writer.hpp"

namespace rh::test {
namespace {

namespace fs = std::filesystem;

extensions::PluginManifest offered(std::string name, std::optional<std::string> icon) {
  extensions::PluginManifest m;
  m.id = name;
  m.name = std::move(name);
  m.plugin_url = "https://repo.example/" + m.name + ".rh3";
  m.icon_url = std::move(icon);
  m.status = "available";
  return m;
}

// The plugins folder holds three files: an archive with no icon, an archive with its own icon, and
// a file that is not an archive. The stored repository offers an icon for each of the first two,
// matched by name.
TEST(ListInstalledPlugins, FillsMissingIconsFromTheRepositoriesOnly) {
  TempDir dir;
  const fs::path plugins = fs::path(dir.path()) / "plugins";
  fs::create_directories(plugins);
  {
    ZipWriter zip;
    zip.add("plugin.json", R"({"name":"Anime World","version":7})");
    zip.write_to(plugins / "Anime World.rh3");
  }
  {
    ZipWriter zip;
    zip.add("plugin.json", R"({"name":"Has Icon","iconUrl":"https://own.example/icon.png"})");
    zip.write_to(plugins / "has_icon.rh3");
  }
  std::ofstream(plugins / "unknown_thing.jar") << "not a zip";

  const auto db = storage::Database::open(fs::path(dir.path()) / "reelharbour.db");
  const extensions::RepositoryManifest repo{
      "Repo", "https://repo.example/repo.json", 1,
      {offered("Anime World", "https://repo.example/anime.png"), offered("Has Icon", "https://repo.example/other.png")}};
  // The repository record and its manifest, written out as text, go into the database, which is
  // the source list_installed_plugins is given alongside the manager.
  storage::upsert_repository(db, storage::RepositoryRecord{"Repo", repo.url, std::nullopt, 1, 2, 1},
                             extensions::write_repository_manifest(repo));

  Runtime runtime{2, 1};
  auto manager = extensions::create_plugin_manager(runtime, plugins);
  const auto listed = extensions::list_installed_plugins(*manager, db);
  // All three files are listed, in the order these checks rely on. The expected id "anime_world_7"
  // pairs the manifest's name, lower-cased with an underscore for the space, with its version 7.
  // The first entry takes the repository's icon, shows as installed and carries no repository URL.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].id, "anime_world_7");
  EXPECT_EQ(listed[0].icon_url, "https://repo.example/anime.png");
  EXPECT_EQ(listed[0].status, "installed");
  EXPECT_EQ(listed[0].repository_url, std::nullopt);
  // The repository also offers an icon for "Has Icon", but the package's own icon is what the
  // listing keeps.
  EXPECT_EQ(listed[1].icon_url, "https://own.example/icon.png");  // its own icon stays
  // The non-archive file is listed under its file name, with the underscore turned into a space
  // and the extension dropped. No repository entry carries that name, so its icon stays absent.
  EXPECT_EQ(listed[2].name, "unknown thing");
  EXPECT_EQ(listed[2].icon_url, std::nullopt);
  // The plain listing used elsewhere takes nothing from the repositories.
  EXPECT_EQ(extensions::list_installed_packages(plugins)[0].icon_url, std::nullopt);

  // No plugins folder: an empty list.
  auto missing = extensions::create_plugin_manager(runtime, fs::path(dir.path()) / "plugins-gone");
  // The folder is removed after create_plugin_manager, so if creating the manager made it, the
  // listing still meets a folder that is not there.
  fs::remove(fs::path(dir.path()) / "plugins-gone");
  EXPECT_TRUE(extensions::list_installed_plugins(*missing, db).empty());
}

// Each catalogue command's name must have an entry in the shell's table of bodies. A missing name
// is streamed into the failure message, so a failure says which one.
TEST(CatalogueCommands, HaveTheirBodies) {
  const auto bodies = shell::all_command_bodies();
  for (const char* name : {"load_media", "load_links", "search_media", "search_media_multi", "search_media_stream",
                           "list_installed_plugins"}) {
    EXPECT_NE(bodies.find(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace rh::test
