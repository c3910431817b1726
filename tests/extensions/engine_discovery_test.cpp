// Finding the engine archive, the stub archive and Java over folders the test lays out.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "extensions/java_discovery.hpp"
#include "support/shell_child_process.hpp"

namespace rh::test {
namespace {

namespace fs = std::filesystem;
using extensions::EngineSearchRoots;

// Each test lays files out under its own temporary folder, and roots() points every search
// location at a subfolder of it.
class DiscoveryTest : public ::testing::Test {
 protected:
  fs::path at(const std::string& relative) { return fs::path(dir_.path()) / relative; }

  // Creates the file (and its folders); executable when asked.
  fs::path touch(const std::string& relative, const std::string& text = "", bool executable = false) {
    const fs::path p = at(relative);
    fs::create_directories(p.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, before the
    // permission change below.
    std::ofstream(p) << text;
    if (executable) ::chmod(p.c_str(), 0755);
    return p;
  }

  // The search path names a folder that is never created, so a lookup on the path finds nothing
  // unless a test sets another one.
  EngineSearchRoots roots() {
    EngineSearchRoots r;
    r.program_dir = at("prog");
    r.dev_dir = at("dev");
    r.current_dir = at("cwd");
    r.build_engine_dir = at("build/engine");
    r.search_path = at("empty").string();
    return r;
  }

  TempDir dir_;
};

// Each case puts a second candidate beside one it must beat, e.g. dev/engine.jar wins over
// cwd/engine.jar, and prog/engine.jar over the versioned archive in prog.
TEST_F(DiscoveryTest, EngineArchiveCandidatesKeepTheirOrder) {
  struct Case {
    std::vector<std::string> files;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{"build/engine/engine.jar"}, "build/engine/engine.jar"},
      {{"build/engine/engine.jar", "cwd/engine/engine.jar"}, "cwd/engine/engine.jar"},
      {{"cwd/engine/engine.jar", "cwd/engine.jar"}, "cwd/engine.jar"},
      {{"cwd/engine.jar", "dev/engine.jar"}, "dev/engine.jar"},
      {{"dev/engine.jar", "prog/resources/Reelharbour Desktop-windows-x64-1.2.4.jar"},
       "prog/resources/Reelharbour Desktop-windows-x64-1.2.4.jar"},
      {{"prog/Reelharbour Desktop-windows-x64-1.2.4.jar", "prog/resources/engine.jar", "cwd/engine.jar"},
       "prog/resources/engine.jar"},
      {{"prog/Reelharbour Desktop-windows-x64-1.2.4.jar", "prog/engine.jar"}, "prog/engine.jar"},
  };
  for (const auto& c : cases) {
    // The folder is wiped before each case so files from earlier cases cannot win.
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    for (const auto& f : c.files) touch(f);
    const auto found = extensions::find_engine_jar(roots());
    if (c.expected) {
      // The file count is printed to tell which case failed.
      EXPECT_EQ(found, at(*c.expected)) << c.files.size();
    } else {
      EXPECT_EQ(found, std::nullopt);
    }
  }
}

TEST_F(DiscoveryTest, StubsAndBundledJavaSearchTheSameFolders) {
  EXPECT_EQ(extensions::find_stubs_jar(roots()), std::nullopt);
  touch("build/engine/android-stubs.jar");
  touch("cwd/engine/android-stubs.jar");
  // Of the two stub archives, the one under cwd/engine is preferred to the build folder's.
  EXPECT_EQ(extensions::find_stubs_jar(roots()), at("cwd/engine/android-stubs.jar"));

  EXPECT_EQ(extensions::find_bundled_java(roots()), std::nullopt);
  touch("dev/jre/bin/java");
  touch("prog/resources/jre/bin/java");
  // The runtime under prog/resources is preferred to the one under dev.
  EXPECT_EQ(extensions::find_bundled_java(roots()), at("prog/resources/jre/bin/java"));
  // A folder of that name counts as found.
  fs::create_directories(at("prog/jre/bin/java"));
  EXPECT_EQ(extensions::find_bundled_java(roots()), at("prog/jre/bin/java"));
}

// Each step adds a Java of higher rank: a vendor runtime, then a fixed home, then the JDK home,
// each replacing the previous answer.
TEST_F(DiscoveryTest, SystemJavaFollowsHomesThenVendorFoldersThenPath) {
  auto r = roots();
  r.java_home = at("nowhere").string();  // set, but without bin/java
  r.fixed_java_homes = {at("jvm/fixed-17")};
  r.vendor_dirs = {at("vendor-a"), at("vendor-b")};
  EXPECT_EQ(extensions::find_system_java(r), std::nullopt);

  // A vendor runtime: the first one by name lacks the executable, the second has it.
  fs::create_directories(at("vendor-a/jdk-17"));
  touch("vendor-a/jdk-21/bin/java");
  EXPECT_EQ(extensions::find_system_java(r), at("vendor-a/jdk-21/bin/java"));

  touch("jvm/fixed-17/bin/java");
  EXPECT_EQ(extensions::find_system_java(r), at("jvm/fixed-17/bin/java"));

  touch("jdk/bin/java");
  r.jdk_home = at("jdk").string();
  EXPECT_EQ(extensions::find_system_java(r), at("jdk/bin/java"));
}

TEST_F(DiscoveryTest, JavaOnThePathCountsWhenItRunsAndSpeaks) {
  struct Case {
    const char* script;
    bool found;
  };
  const std::vector<Case> cases = {
      {"#!/bin/sh\necho 'openjdk version' >&2\nexit 1\n", true},  // says something on stderr
      {"#!/bin/sh\nexit 0\n", true},                              // succeeds silently
      {"#!/bin/sh\necho out\nexit 3\n", false},                   // fails, nothing on stderr
  };
  auto r = roots();
  // The path holds a missing folder and an empty entry before the folder with the script; both are
  // passed over.
  r.search_path = at("missing").string() + "::" + at("bin").string();
  for (const auto& c : cases) {
    // The script is rewritten for each case, since the stream truncates the existing file.
    touch("bin/java", c.script, true);
    const auto found = extensions::find_system_java(r);
    if (c.found) {
      // A Java found on the path is returned as the bare name, not as its full path.
      EXPECT_EQ(found, fs::path("java")) << c.script;
    } else {
      EXPECT_EQ(found, std::nullopt) << c.script;
    }
  }
  // The path lookup alone still gives the full location of the script.
  EXPECT_EQ(extensions::find_on_search_path("java", r.search_path), at("bin/java"));
  fs::remove(at("bin/java"));
  EXPECT_EQ(extensions::find_system_java(r), std::nullopt);
}

TEST(PathText, ReplacesBytesThatAreNotUtf8) {
  EXPECT_EQ(extensions::path_text("/tmp/caf\xc3\xa9/engine.jar"), "/tmp/caf\xc3\xa9/engine.jar");
  // A byte that is not valid UTF-8 becomes the three-byte UTF-8 replacement character, and the
  // bytes around it are kept.
  EXPECT_EQ(extensions::path_text("/tmp/bad\xff/x"), "/tmp/bad\xef\xbf\xbd/x");
}

}  // namespace
}  // namespace rh::test
