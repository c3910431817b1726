/*
 * Checks how the data and plugin directories are chosen from an injected variable map and working
 * directory. It also checks the UTF-8 test that decides whether a variable's value is usable.
 */
#include "platform/app_dirs.hpp"

#include <gtest/gtest.h>

namespace rh::platform {
namespace {

using Vars = std::map<std::string, std::string, std::less<>>;

// XDG_DATA_HOME wins only when it is non-empty, absolute and valid UTF-8. Otherwise HOME is used
// with .local/share added, and an empty or missing HOME falls back to the working directory's
// .data.
TEST(AppDirs, DataDirectoryFollowsXdgThenHomeThenCwd) {
  const struct {
    Vars vars;
    const char* expected;
  } cases[] = {
      {{{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}}, "/x/data/com.quenmarov.reelharbour.desktop"},
      {{{"HOME", "/home/u"}}, "/home/u/.local/share/com.quenmarov.reelharbour.desktop"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/com.quenmarov.reelharbour.desktop"},
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/u"}},
       "/home/u/.local/share/com.quenmarov.reelharbour.desktop"},
      {{{"XDG_DATA_HOME", "/x/\xff"}, {"HOME", "/home/u"}}, "/home/u/.local/share/com.quenmarov.reelharbour.desktop"},
      {{}, "/work/dir/.data"},
      {{{"HOME", ""}}, "/work/dir/.data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(application_data_dir(Environment::from_map(c.vars), "/work/dir"), c.expected);
  }
}

// USERPROFILE is tried before HOME, and an empty or malformed value is skipped. With neither set,
// plugins go under the data directory passed in, and XDG_DATA_HOME plays no part here.
TEST(AppDirs, PluginsFolderFollowsUserprofileThenHomeThenDataDir) {
  const struct {
    Vars vars;
    const char* expected;
  } cases[] = {
      {{{"USERPROFILE", "/profile"}, {"HOME", "/home/u"}}, "/profile/.reelharbour_desktop/plugins"},
      {{{"HOME", "/home/u"}}, "/home/u/.reelharbour_desktop/plugins"},
      {{{"USERPROFILE", "/bad/\xc3\x28"}, {"HOME", "/home/u"}}, "/home/u/.reelharbour_desktop/plugins"},
      {{{"USERPROFILE", ""}, {"HOME", "/home/u"}}, "/home/u/.reelharbour_desktop/plugins"},
      {{}, "/data/dir/plugins"},
      {{{"XDG_DATA_HOME", "/x"}}, "/data/dir/plugins"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(plugins_folder(Environment::from_map(c.vars), "/data/dir"), c.expected);
  }
}

// Multi-byte sequences up to four bytes are accepted, while overlong, surrogate, truncated and
// out-of-range sequences are rejected.
TEST(AppDirs, Utf8Validation) {
  EXPECT_TRUE(is_valid_utf8("plain ascii"));
  EXPECT_TRUE(is_valid_utf8("\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xac"));
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xe2\x82"));          // cut short
  EXPECT_FALSE(is_valid_utf8("\xf4\x90\x80\x80"));  // past U+10FFFF
}

}  // namespace
}  // namespace rh::platform
