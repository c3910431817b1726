// The storage-folder commands through the program's headless bridge: real folders under its
// temporary HOME, a real database file, the real plugin removal and a desktop handler of our
// own for folders.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "extensions/repository_records.hpp"
#include "storage/database.hpp"
#include "storage/repository_rows.hpp"
#include "support/private_session_bus.hpp"
#include "support/shell_bridge_process.hpp"
#include "support/zip_writer.hpp"
#include "storage_fixture.hpp"

namespace rh::test {
namespace {

namespace fs = std::filesystem;

using storage::test::write_file;

class StorageFolderCommands : public ::testing::Test {
 protected:
  fs::path home() const { return app.home().path(); }
  // The program's data folder under home; a database opened at this path from the test is the one
  // the program reads.
  fs::path data_dir() const { return home() / "data/com.quenmarov.reelharbour.desktop"; }
  fs::path plugins() const { return home() / ".reelharbour_desktop/plugins"; }

  // Writes a zip package whose plugin.json gives the plugin's name; orphan detection compares that
  // name, not the file name, with what repositories list.
  void package(const std::string& file_name, const std::string& name) {
    ZipWriter zip;
    zip.add("plugin.json", R"({"name":")" + name + R"(","version":1})");
    zip.write_to(plugins() / file_name);
  }

  // A stored repository offering plugins with these names and internal names.
  void repository(const std::string& url, const std::vector<std::pair<std::string, std::string>>& offered) {
    extensions::RepositoryManifest manifest;
    manifest.name = "Repo";
    manifest.url = url;
    for (const auto& [name, internal] : offered) {
      extensions::PluginManifest p;
      p.name = name;
      // An empty internal name leaves internal_name unset rather than setting it to an empty
      // string.
      if (!internal.empty()) p.internal_name = internal;
      manifest.plugins.push_back(p);
    }
    storage::RepositoryRecord record;
    record.name = "Repo";
    record.url = url;
    record.plugin_count = offered.size();
    auto db = storage::Database::open(data_dir() / storage::kDatabaseFileName);
    storage::upsert_repository(db, record, extensions::write_repository_manifest(manifest));
  }

  BridgeProcess app{{program_binary(), "--bridge"}};
};

TEST_F(StorageFolderCommands, DiskInfoCreatesAndMeasuresTheDownloadFolder) {
  // The surrounding spaces are trimmed, and the relative path resolves under home; the folder is
  // created and, being empty, measures 0 bytes.
  auto reply = app.invoke("get_storage_disk_info", R"({"downloadPath":"  My Films  "})");
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  EXPECT_EQ(reply["value"]["download_path"], (home() / "My Films").string());
  EXPECT_TRUE(fs::is_directory(home() / "My Films"));
  EXPECT_EQ(reply["value"]["reelharbour_download_bytes"], 0);
  EXPECT_GT(reply["value"]["total_space_bytes"].get<std::uint64_t>(), 0u);

  // Without a download path the reply uses the default download folder under home.
  reply = app.invoke("get_storage_disk_info", "{}");
  EXPECT_EQ(reply["value"]["download_path"], (home() / "Downloads/Reelharbour").string());
}

TEST_F(StorageFolderCommands, DirectoriesReportNamesTheProgramsOwnFolders) {
  package("one.rh3", "One");
  // A whitespace-only custom path falls back to the default download folder.
  auto reply = app.invoke("get_storage_directories", R"({"customDownloadPath":"   "})");
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  const auto& entries = reply["value"];
  // Six entries in a fixed order: plugins (its description counts the installed packages),
  // downloads, data, a fourth that exists, then cache.
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0]["path"], plugins().string());
  EXPECT_EQ(entries[0]["description"],
            "Directory where 1 installed .rh3 provider plugins and extension modules are stored and executed.");
  EXPECT_EQ(entries[1]["path"], (home() / "Downloads/Reelharbour").string());
  EXPECT_EQ(entries[1]["exists"], false);
  EXPECT_EQ(entries[2]["path"], data_dir().string());
  EXPECT_EQ(entries[2]["exists"], true);  // it holds the database
  EXPECT_EQ(entries[3]["exists"], true);
  EXPECT_EQ(entries[4]["path"], (data_dir() / "cache").string());
}

TEST_F(StorageFolderCommands, AnyTargetButOrphanedPluginsClearsTheCache) {
  // Only the exact lowercase "orphaned_plugins" removes orphans; any other target, including
  // another letter case or an empty string, clears the cache.
  for (const char* target : {"cache", "Cache", "ORPHANED_PLUGINS", ""}) {
    // The cache is refilled on each pass because the previous pass emptied it; the file in the
    // subfolder counts too, giving 100 + 50 = 150 bytes and 2 files.
    write_file(data_dir() / "cache/a.ts", 100);
    write_file(data_dir() / "cache/sub/b.ts", 50);
    package("kept.rh3", "Kept");
    auto reply = app.invoke("clear_directory_cache", R"({"target":")" + std::string(target) + R"("})");
    ASSERT_TRUE(reply["ok"]) << reply.dump();
    EXPECT_EQ(reply["value"], nlohmann::json::parse(R"({"freed_bytes":150,"formatted_freed":"150 B",
      "deleted_count":2,"message":"Cleared 2 temporary files, freeing 150 B."})")) << target;
    EXPECT_TRUE(fs::is_empty(data_dir() / "cache"));
    // Clearing the cache leaves plugin packages alone.
    EXPECT_TRUE(fs::exists(plugins() / "kept.rh3"));
  }
}

// With no repositories stored, no plugin name is listed anywhere, so every package goes.
TEST_F(StorageFolderCommands, WithoutRepositoriesEveryPackageIsAnOrphan) {
  package("one.rh3", "One");
  package("two.RH3", "Two");
  package("three.jar", "Three");
  // Packages are told apart by extension: .rh3 in either letter case and .jar count, while the
  // .txt file stays.
  write_file(plugins() / "notes.txt", 5);
  auto reply = app.invoke("clear_directory_cache", R"({"target":"orphaned_plugins"})");
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  // In this mode freed_bytes stays 0 and formatted_freed gives the count of removed packages
  // instead of a size.
  EXPECT_EQ(reply["value"], nlohmann::json::parse(R"({"freed_bytes":0,"formatted_freed":"3 plugins cleaned",
    "deleted_count":3,"message":"Successfully cleaned 3 orphaned plugin files."})"));
  EXPECT_FALSE(fs::exists(plugins() / "one.rh3"));
  EXPECT_FALSE(fs::exists(plugins() / "three.jar"));
  EXPECT_TRUE(fs::exists(plugins() / "notes.txt"));
}

// Names are matched against each offered plugin's name and internal name, ignoring letter case:
// "anime world" matches "Anime World", and "Aliased" matches an internal name.
TEST_F(StorageFolderCommands, PackagesNoRepositoryListsAreRemovedByName) {
  package("anime_world.rh3", "anime world");  // listed under another letter case
  package("Stray.rh3", "Stray");              // listed by no repository
  package("Aliased.rh3", "Aliased");          // a repository plugin's internal name
  repository("https://repo.test/a.json", {{"Anime World", ""}, {"Something Else", "Aliased"}});
  auto reply = app.invoke("clear_directory_cache", R"({"target":"orphaned_plugins"})");
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  EXPECT_EQ(reply["value"]["deleted_count"], 1);
  EXPECT_EQ(reply["value"]["message"], "Successfully cleaned 1 orphaned plugin files.");
  EXPECT_TRUE(fs::exists(plugins() / "anime_world.rh3"));
  EXPECT_TRUE(fs::exists(plugins() / "Aliased.rh3"));
  EXPECT_FALSE(fs::exists(plugins() / "Stray.rh3"));

  // Every package listed: nothing to remove.
  reply = app.invoke("clear_directory_cache", R"({"target":"orphaned_plugins"})");
  EXPECT_EQ(reply["value"]["formatted_freed"], "0 plugins cleaned");
}

TEST_F(StorageFolderCommands, UnreadableRepositoriesRejectAndDeleteNothing) {
  package("one.rh3", "One");
  package("two.rh3", "Two");
  {
    // The table is dropped from the test process through the program's own database file before
    // the command runs.
    auto db = storage::Database::open(data_dir() / storage::kDatabaseFileName);
    db.with_connection([](SQLite::Database& c) { c.exec("DROP TABLE repositories"); });
  }
  auto reply = app.invoke("clear_directory_cache", R"({"target":"orphaned_plugins"})");
  ASSERT_FALSE(reply["ok"]) << reply.dump();
  // SQLite's error text comes back unchanged, and since the repositories are read before anything
  // is deleted, both packages remain.
  EXPECT_EQ(reply["error"], "no such table: repositories");
  EXPECT_TRUE(fs::exists(plugins() / "one.rh3"));
  EXPECT_TRUE(fs::exists(plugins() / "two.rh3"));
}

TEST_F(StorageFolderCommands, SelectFolderWithoutAWindowAnswersAsCancelled) {
  // The bridge has no window, so every argument set, including a Windows-style path with an
  // apostrophe, answers ok with a null value as if cancelled.
  for (const char* args : {"{}", R"({"defaultPath":"/tmp"})", R"({"defaultPath":"D:\\Bob's Films"})"}) {
    EXPECT_EQ(app.invoke("select_folder", args), nlohmann::json::parse(R"({"ok":true,"value":null})")) << args;
  }
}

// A desktop whose default handler for folders is a script that writes down what it was given,
// with the session bus given by the test (none by default).
class OpenDirectory : public ::testing::Test {
 protected:
  // Builds a desktop in the scratch folder: a script that appends each argument as a line to the
  // record file, an entry that runs it with %u for inode/directory, and a mimeapps.list that makes
  // it the default. The record path is written in single quotes, which works because the mkdtemp
  // folder name contains none.
  OpenDirectory() {
    fs::create_directories(desktop / "apps/applications");
    fs::create_directories(desktop / "config");
    const fs::path script = desktop / "record.sh";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << record.string()
                          << "'\n";
    // owner_all makes the script executable, so the desktop entry can run it.
    fs::permissions(script, fs::perms::owner_all);
    std::ofstream(desktop / "apps/applications/rh-folder-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Folder recorder\nExec=" << script.string()
        << " %u\nMimeType=inode/directory;\nNoDisplay=true\n";
    std::ofstream(desktop / "config/mimeapps.list")
        << "[Default Applications]\ninode/directory=rh-folder-recorder.desktop\n";
  }

  // The program with this desktop, on the session bus at `bus_address` ("" for none).
  std::unique_ptr<BridgeProcess> start(const std::string& bus_address = "") {
    // XDG_DATA_DIRS points at the entry, the config variables point at mimeapps.list, and an empty
    // bus address leaves the program with no session bus.
    return std::make_unique<BridgeProcess>(
        std::vector<std::string>{program_binary(), "--bridge"},
        std::map<std::string, std::optional<std::string>>{{"XDG_DATA_DIRS", (desktop / "apps").string()},
                                                          {"XDG_CONFIG_HOME", (desktop / "config").string()},
                                                          {"XDG_CONFIG_DIRS", (desktop / "config").string()},
                                                          {"XDG_RUNTIME_DIR", scratch.path()},
                                                          {"DBUS_SESSION_BUS_ADDRESS", bus_address}});
  }

  // The lines the handler has written once `count` of them are there.
  std::vector<std::string> recorded(std::size_t count) {
    // The handler runs on its own, so the file is reread every 50 ms up to 600 times (about 30 s).
    // After that it answers whatever lines it found, so a missing line fails the caller's
    // comparison instead of hanging the test.
    std::vector<std::string> lines;
    for (int i = 0; i < 600 && lines.size() < count; ++i) {
      lines.clear();
      std::ifstream in(record);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return lines;
  }

  static nlohmann::json open(BridgeProcess& app, const fs::path& path) {
    // The path is encoded by nlohmann, so spaces and quotes in it stay valid JSON.
    return app.invoke("open_directory", nlohmann::json{{"path", path.string()}}.dump());
  }

  // scratch is declared first, so it already exists when the paths below are built from it.
  TempDir scratch;
  fs::path desktop = fs::path(scratch.path()) / "desktop";
  fs::path record = fs::path(scratch.path()) / "opened.txt";
  fs::path place = fs::path(scratch.path()) / "place";
};

TEST_F(OpenDirectory, HandsOnlyFoldersToTheDefaultHandler) {
  write_file(place / "film.mkv", 1);
  fs::create_directories(place / "real");
  fs::create_directory_symlink(place / "real", place / "link");
  fs::create_symlink(place / "film.mkv", place / "film link.mkv");

  struct Case {
    fs::path given;
    fs::path opened;
  };
  // A missing folder is created; a missing file only has its parent created. A file or a link to a
  // file opens its folder, and a link to a folder is opened as given.
  const Case cases[] = {
      {place / "new folder", place / "new folder"},          // created
      {place / "shows/episode.mp4", place / "shows"},        // only the parent is created
      {place / "film.mkv", place},                           // a file, no file manager on a bus: its folder
      {place / "film link.mkv", place},                      // a link to a file: the same
      {place / "link", place / "link"},                      // a link to a folder: opened, so its target
      {place / "real/", place / "real"},
  };
  auto app = start();
  for (const auto& c : cases) {
    auto reply = open(*app, c.given);
    ASSERT_TRUE(reply["ok"]) << reply.dump();
  }
  EXPECT_TRUE(fs::is_directory(place / "new folder"));
  EXPECT_TRUE(fs::is_directory(place / "shows"));
  EXPECT_FALSE(fs::exists(place / "shows/episode.mp4"));
  const auto lines = recorded(std::size(cases));
  // The handler runs as its own process per call; the order of their lines is not fixed. GIO
  // hands a local folder's URI to the handler as the path again ("new folder" went as
  // new%20folder and arrives whole).
  std::multiset<std::string> got(lines.begin(), lines.end()), want;
  for (const auto& c : cases) want.insert(c.opened.string());
  EXPECT_EQ(got, want);
}

TEST_F(OpenDirectory, AsksTheFileManagerToShowAFileSelected) {
  PrivateSessionBus bus;
  // The test is skipped rather than failed when no private bus can be started.
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started";
  write_file(place / "my film #1.mkv", 1);
  fs::create_directories(place / "real");
  fs::create_directory_symlink(place / "real", place / "link");
  {
    // No file manager on the bus: the folder holding the file opens.
    auto app = start(bus.address());
    auto reply = open(*app, place / "my film #1.mkv");
    ASSERT_TRUE(reply["ok"]) << reply.dump();
    EXPECT_EQ(recorded(1), std::vector<std::string>{place.string()});
  }
  FileManagerStandIn file_manager(bus.address());
  ASSERT_TRUE(file_manager.ready());
  auto app = start(bus.address());
  for (const fs::path& path : {place / "my film #1.mkv", place / "link"}) {
    auto reply = open(*app, path);
    ASSERT_TRUE(reply["ok"]) << reply.dump();
  }
  // The file goes to the file manager as its URI; the link to a folder still opens its target.
  const auto calls = file_manager.calls(1);
  ASSERT_EQ(calls.size(), 1u);
  // The file reaches the file manager as a URI with its space and # percent-encoded.
  EXPECT_EQ(calls[0], std::vector<std::string>{"file://" + place.string() + "/my%20film%20%231.mkv"});
  // The earlier line is still in the record, followed by the link that went to the default
  // handler.
  EXPECT_EQ(recorded(2), (std::vector<std::string>{place.string(), (place / "link").string()}));
}

TEST(OpenDirectoryWithoutHandler, RejectsWithTheSystemsText) {
  TempDir empty;
  // With the XDG folders empty there is no handler for folders.
  BridgeProcess app{{program_binary(), "--bridge"},
                    {{"XDG_DATA_DIRS", empty.path()}, {"XDG_CONFIG_HOME", empty.path()}, {"XDG_CONFIG_DIRS", empty.path()}}};
  auto reply = app.invoke("open_directory", nlohmann::json{{"path", empty.path()}}.dump());
  ASSERT_FALSE(reply["ok"]) << reply.dump();
  // Only the fixed prefix is checked; the rest is the system's own text.
  EXPECT_TRUE(reply["error"].get<std::string>().starts_with("Failed to open Explorer: ")) << reply.dump();
}

}  // namespace
}  // namespace rh::test
