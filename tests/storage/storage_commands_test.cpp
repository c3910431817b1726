// The database-backed commands through the program's headless bridge: a real program, a real
// database file under its data directory, arguments read as the front-end sends them.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/shell_bridge_process.hpp"

namespace rh::test {
namespace {

// Each test starts its own bridge process; app.home() is the home folder under which that process
// keeps its database file.
class StorageCommands : public ::testing::Test {
 protected:
  BridgeProcess app{{program_binary(), "--bridge"}};
};

TEST_F(StorageCommands, WatchProgressIsSavedListedAndRemoved) {
  const std::string item = R"({"item":{"media_id":"m1","provider_id":"P","title":"Dune",
    "poster_url":null,"episode_num":2,"season_num":1,"episode_name":"Two","position_ms":5000,
    "duration_ms":60000,"last_watched_at":1700000000000,"is_completed":false}})";
  // A command with no result answers ok with a null value.
  EXPECT_EQ(app.invoke("save_watch_progress", item), nlohmann::json::parse(R"({"ok":true,"value":null})"));

  auto listed = app.invoke("get_watch_history", R"({"limit":10})");
  ASSERT_TRUE(listed["ok"]) << listed.dump();
  ASSERT_EQ(listed["value"].size(), 1u);
  EXPECT_EQ(listed["value"][0]["media_id"], "m1");
  EXPECT_EQ(listed["value"][0]["position_ms"], 5000);

  // Command arguments use camelCase (mediaId), while the record's fields are snake_case.
  auto progress = app.invoke("get_media_progress", R"({"mediaId":"m1"})");
  EXPECT_EQ(progress["value"]["episode_name"], "Two");
  // An unknown media id answers ok with a null value rather than an error.
  EXPECT_TRUE(app.invoke("get_media_progress", R"({"mediaId":"none"})")["value"].is_null());

  EXPECT_TRUE(app.invoke("remove_watch_history_item", R"({"mediaId":"m1"})")["ok"]);
  EXPECT_EQ(app.invoke("get_watch_history", R"({"limit":10})")["value"], nlohmann::json::array());

  // The database file lives in the application data directory.
  bool found = false;
  // The folder is searched recursively because this test does not fix which subfolder of home
  // holds the file.
  for (auto& e : std::filesystem::recursive_directory_iterator(app.home().path()))
    found = found || e.path().filename() == "reelharbour.db";
  EXPECT_TRUE(found);
}

TEST_F(StorageCommands, RecordArgumentsAreReadStrictly) {
  // A flag given as 1 is an argument error for the key `item`; nothing is stored.
  auto bad = app.invoke("save_watch_progress", R"({"item":{"media_id":"m","provider_id":"P",
    "title":"T","position_ms":0,"duration_ms":0,"last_watched_at":0,"is_completed":1}})");
  // An integer given for a boolean is rejected, and the error names both the argument key and the
  // command.
  ASSERT_FALSE(bad["ok"]);
  EXPECT_EQ(bad["error"],
            "invalid args `item` for command `save_watch_progress`: invalid type: integer `1`, "
            "expected a boolean");
  // The rejected call stored nothing, so the history is still empty.
  EXPECT_EQ(app.invoke("get_watch_history", R"({"limit":10})")["value"], nlohmann::json::array());

  auto score = app.invoke("set_watchlist_item", R"({"item":{"media_id":"w","provider_id":"P",
    "title":"T","poster_url":null,"tv_type":"Movie","status":"planned","score":"8","added_at":1}})");
  // A score given as a string is rejected the same way.
  EXPECT_FALSE(score["ok"]);
}

TEST_F(StorageCommands, SearchHistoryKeepsKindsAndAppliesItsDefaultLimit) {
  // 25 searches with times 1000 to 1024, each naming the known kind Anime and the unknown kind
  // Invented.
  for (int i = 0; i < 25; ++i) {
    auto r = app.invoke("add_search_history",
                        R"({"item":{"search_text":"q)" + std::to_string(i) +
                            R"(","searched_at":)" + std::to_string(1000 + i) +
                            R"(,"types":["Anime","Invented"],"key":"k)" + std::to_string(i) + R"("}})");
    ASSERT_TRUE(r["ok"]) << r.dump();
  }
  // A null limit takes the default of 20; newest first, "q24" leads, and Invented comes back as
  // Other.
  auto listed = app.invoke("get_search_history", R"({"limit":null})");
  ASSERT_TRUE(listed["ok"]) << listed.dump();
  ASSERT_EQ(listed["value"].size(), 20u);
  EXPECT_EQ(listed["value"][0]["search_text"], "q24");
  EXPECT_EQ(listed["value"][0]["types"], nlohmann::json::parse(R"(["Anime","Other"])"));
  EXPECT_TRUE(app.invoke("clear_search_history")["ok"]);
  // Omitting the arguments entirely is also accepted once the history has been cleared.
  EXPECT_EQ(app.invoke("get_search_history")["value"], nlohmann::json::array());
}

}  // namespace
}  // namespace rh::test
