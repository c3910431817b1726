/*
 * Checks the command table against fixed facts: 74 distinct names of 10 to 31 characters, each
 * found by find_command at its own entry, set names at three positions, and exactly three commands
 * without state; then that CommandBodies takes one body per name of the table.
 */
#include "shell/command_table.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/command_bodies.hpp"

namespace rh::shell {
namespace {

TEST(CommandTable, HasTheSeventyFourNamesOnce) {
  auto table = command_table();
  ASSERT_EQ(table.size(), 74u);
  std::set<std::string_view> names;
  for (const auto& c : table) {
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    EXPECT_GE(c.name.size(), 10u);
    EXPECT_LE(c.name.size(), 31u);
    // Comparing addresses requires find_command to return the very entry command_table() yields,
    // not a copy.
    EXPECT_EQ(find_command(c.name), &c);
  }
  EXPECT_EQ(table.front().name, "get_available_extensions");
  EXPECT_EQ(table[38].name, "get_proxy_port");
  EXPECT_EQ(table.back().name, "get_storage_disk_info");
  // Exactly the three commands that take no state.
  std::set<std::string_view> stateless;
  for (const auto& c : table)
    if (!c.needs_state) stateless.insert(c.name);
  EXPECT_EQ(stateless, (std::set<std::string_view>{"get_search_suggestions", "open_directory", "select_folder"}));
}

TEST(CommandTable, BodiesOnlyForNamesOfTheTable) {
  CommandBodies bodies;
  auto body = [](CommandCall) -> Task<json::Value> { co_return nullptr; };
  EXPECT_NO_THROW(bodies.add("get_watchlist", body));
  // A second body for the same name, or any name outside the table, throws std::logic_error.
  EXPECT_THROW(bodies.add("get_watchlist", body), std::logic_error);
  EXPECT_THROW(bodies.add("load_media_details", body), std::logic_error);
  EXPECT_NE(bodies.find("get_watchlist"), nullptr);
  EXPECT_EQ(bodies.find("get_watch_history"), nullptr);
}

}  // namespace
}  // namespace rh::shell
