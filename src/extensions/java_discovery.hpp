#pragma once
// Finding the engine's files: the engine archive, the Android stub archive, a Java runtime
// shipped beside the program and a Java installed on the machine. Nothing is cached; every
// caller searches again. The places searched are held in EngineSearchRoots, so a test can
// search a world of its own (for example one without any Java).
//
// A candidate is found when the file system can report its attributes (links followed); a
// folder of that name counts too. The first candidate found wins.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.hpp"

namespace rh::extensions {

inline constexpr std::string_view kEngineJarName = "engine.jar";
inline constexpr std::string_view kReleaseEngineJarName = "Reelharbour Desktop-windows-x64-1.2.4.jar";
inline constexpr std::string_view kStubsJarName = "android-stubs.jar";
// Names the folder that holds a development build's engine files (engine.jar,
// android-stubs.jar, jre/); read like the other base folders.
inline constexpr std::string_view kEngineDirVariable = "REELHARBOUR_ENGINE_DIR";

// The base folders and Java roots one search looks in. A base folder left empty adds no
// candidates.
struct EngineSearchRoots {
  // The folder of the running executable.
  std::optional<std::filesystem::path> program_dir;
  // The development folder named by REELHARBOUR_ENGINE_DIR.
  std::optional<std::filesystem::path> dev_dir;
  // The current directory; its subfolder `engine_subfolder` is searched after it.
  std::optional<std::filesystem::path> current_dir;
  std::filesystem::path engine_subfolder = "engine";
  // The build tree's engine folder, fixed when the program was built.
  std::optional<std::filesystem::path> build_engine_dir;

  // System Java, in this order: JAVA_HOME, JDK_HOME, the fixed runtime folders, every runtime
  // folder inside the vendor folders (sorted by name), then a probe of `search_path` (PATH).
  std::optional<std::string> java_home;
  std::optional<std::string> jdk_home;
  std::vector<std::filesystem::path> fixed_java_homes;
  std::vector<std::filesystem::path> vendor_dirs;
  std::optional<std::string> search_path;

  // The places of this machine: the executable's folder, REELHARBOUR_ENGINE_DIR, the current
  // directory, the build tree, JAVA_HOME, JDK_HOME, /usr/lib/jvm and the others, PATH.
  static EngineSearchRoots standard(const platform::Environment& env);
};

std::optional<std::filesystem::path> find_engine_jar(const EngineSearchRoots& roots);
std::optional<std::filesystem::path> find_stubs_jar(const EngineSearchRoots& roots);
// "jre/bin/java" under the base folders.
std::optional<std::filesystem::path> find_bundled_java(const EngineSearchRoots& roots);
// A Java installed on the machine, or the bare name "java" when only the PATH probe answers.
std::optional<std::filesystem::path> find_system_java(const EngineSearchRoots& roots);

// A path as text for logs and records, bytes that are not UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The executable `name` on a PATH-style list of folders (":"-separated; an empty entry is the
// current directory). A name with a "/" is returned as it is.
std::optional<std::filesystem::path> find_on_search_path(const std::string& name,
                                                         const std::optional<std::string>& search_path);

}  // namespace rh::extensions
