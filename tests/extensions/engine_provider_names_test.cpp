// Provider names as the real engine gives them out: a package whose extra providers fall back
// to its own name keeps one provider under it without being told that another package holds
// the name; a second package with a name already taken is still skipped, naming the holder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "extensions/engine_fixture.hpp"
#include "extensions/package_fixture.hpp"

namespace rh::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

std::vector<std::string> provider_names(extensions::EngineClient& engine, Runtime& runtime) {
  std::vector<std::string> names;
  for (const auto& p : runtime.block_on(engine.list_providers())) names.push_back(p.name);
  return names;
}

// The Java sample's failing and hanging providers have no name of their own unless sample
// faults are switched on, so they fall back to the package's name, which its first provider
// already holds.
TEST_F(EngineTest, APackageIsNeverToldItsOwnNameIsTakenByAnotherPackage) {
  auto java = extensions::find_system_java(build_roots());
  ASSERT_TRUE(java);
  make_engine();
  TempDir home;
  AppUnderTest app(runtime, home.path(), engine, plugins);
  const std::string cp =
      (engine_build_dir() / "android-stubs.jar").string() + ":" + (engine_build_dir() / "engine.jar").string();
  ChildProcess engine_process(
      {extensions::find_on_search_path(java->string(), std::getenv("PATH")).value_or(*java).string(), "-cp", cp,
       std::string(extensions::kEngineMainClass), "--server", "--port", std::to_string(port), "--plugins-dir",
       plugins.string()},
      {{"REELHARBOUR_SAMPLE_FAULTS", std::nullopt}});
  // Serving, with its (empty) folder read.
  bool listening = false;
  bool loaded = false;
  ASSERT_TRUE(engine_process.line_matching([&](const std::string& l) {
    listening = listening || l.find("[Engine] Listening") != std::string::npos;
    loaded = loaded || l.find("[Engine] Packages loaded") != std::string::npos;
    return listening && loaded;
  })) << ::testing::PrintToString(engine_process.lines());

  // Installed through the command (which has the engine read its folder again), then listed.
  EXPECT_TRUE(app.value_of("install_plugin_from_file", {{"filePath", sample_package("sample-java").string()}}).is_string());
  EXPECT_THAT(provider_names(*engine, runtime), ElementsAre("Sample Java"));

  // A copy under another file name is another package: its provider is skipped.
  fs::copy_file(sample_package("sample-java"), plugins / "zz-copy.rh3");
  run(engine->reload_extensions());
  EXPECT_THAT(provider_names(*engine, runtime), ElementsAre("Sample Java"));

  engine_process.signal(SIGTERM);
  ASSERT_TRUE(engine_process.wait());
  const std::string err = engine_process.stderr_text();
  EXPECT_THAT(err, Not(HasSubstr("Skipped provider 'Sample Java' of sample-java.rh3: another package")));
  EXPECT_THAT(err, HasSubstr("Skipped provider 'Sample Java' of sample-java.rh3: an earlier provider of the same "
                             "package has that name"));
  EXPECT_THAT(err, HasSubstr("Skipped provider 'Sample Java' of zz-copy.rh3: another package already provides that "
                             "name (sample-java.rh3)"));
}

}  // namespace
}  // namespace rh::test
