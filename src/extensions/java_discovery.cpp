/*
 * Finds the engine archive, the stub archive and a Java runtime by trying candidate paths in a
 * fixed order; the first existing one wins. base_candidates turns the base folders of
 * EngineSearchRoots into that order. EngineSearchRoots::standard fills the roots from the
 * executable's folder, the environment, the current directory and fixed system folders. The system
 * Java search falls back to probing "java" on PATH by running it. path_text makes paths printable
 * as UTF-8.
 */
#include "extensions/java_discovery.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "core/json/utf8.hpp"
#include "extensions/engine_child.hpp"

namespace rh::extensions {

namespace fs = std::filesystem;

namespace {

#if defined(__x86_64__)
// Architecture part of the fixed runtime folder names. It is empty on other targets, and then no
// versioned folders are added.
constexpr std::string_view kDebianArch = "amd64";
#elif defined(__aarch64__)
constexpr std::string_view kDebianArch = "arm64";
#else
constexpr std::string_view kDebianArch = "";
#endif

// How long the "java -version" probe may run before it is ended.
constexpr auto kProbeLimit = std::chrono::seconds(15);

// The error_code overload makes an unreadable path count as missing instead of throwing.
bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);  // follows links; folders count
}

std::optional<fs::path> first_existing(const std::vector<fs::path>& candidates) {
  for (const auto& c : candidates) {
    if (path_exists(c)) return c;
  }
  return std::nullopt;
}

// Each base folder in the search order, with `relative` (and the release-named archive for
// the engine) appended.
std::vector<fs::path> base_candidates(const EngineSearchRoots& roots, const std::vector<fs::path>& beside_program,
                                      const fs::path& relative) {
  // Order: every beside-program name under the program folder, then the development folder, the
  // current directory, its engine subfolder, and the build folder. For example, with program_dir
  // /opt/app the stubs search tries /opt/app/android-stubs.jar and then
  // /opt/app/resources/android-stubs.jar first.
  std::vector<fs::path> out;
  if (roots.program_dir) {
    for (const auto& name : beside_program) out.push_back(*roots.program_dir / name);
  }
  if (roots.dev_dir) out.push_back(*roots.dev_dir / relative);
  if (roots.current_dir) {
    out.push_back(*roots.current_dir / relative);
    out.push_back(*roots.current_dir / roots.engine_subfolder / relative);
  }
  if (roots.build_engine_dir) out.push_back(*roots.build_engine_dir / relative);
  return out;
}

std::optional<fs::path> program_folder() {
  std::error_code ec;
  // The link names the running executable. When it cannot be read, program_dir stays empty and
  // adds no candidates.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

std::optional<fs::path> build_tree_engine_dir() {
#ifdef RH_ENGINE_BUILD_DIR
  return fs::path(RH_ENGINE_BUILD_DIR);
#else
  return std::nullopt;
#endif
}

bool is_executable_file(const fs::path& p) {
  std::error_code ec;
  // Requires a regular file that this process may execute, so a folder named "java" on PATH is
  // skipped.
  return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

EngineSearchRoots EngineSearchRoots::standard(const platform::Environment& env) {
  EngineSearchRoots roots;
  roots.program_dir = program_folder();
  if (auto dev = env.text(kEngineDirVariable)) roots.dev_dir = fs::path(*dev);
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  // Without a readable current directory, both of its candidates are left out.
  if (!ec) roots.current_dir = cwd;
  roots.build_engine_dir = build_tree_engine_dir();

  roots.java_home = env.text("JAVA_HOME");
  roots.jdk_home = env.text("JDK_HOME");
  roots.fixed_java_homes.emplace_back("/usr/lib/jvm/default-java");
  if (!kDebianArch.empty()) {
    // On x86_64 this adds, for example, "/usr/lib/jvm/java-17-openjdk-amd64", after default-java.
    for (int version : {17, 21, 22, 23}) {
      roots.fixed_java_homes.emplace_back("/usr/lib/jvm/java-" + std::to_string(version) + "-openjdk-" +
                                          std::string(kDebianArch));
    }
  }
  roots.vendor_dirs = {"/usr/lib/jvm", "/usr/java", "/opt/java", "/usr/local/lib/jvm"};
  roots.search_path = env.raw("PATH");
  return roots;
}

std::optional<fs::path> find_engine_jar(const EngineSearchRoots& roots) {
  const fs::path jar(kEngineJarName);
  const fs::path release(kReleaseEngineJarName);
  // The release-named archive is tried only beside the program; the other base folders look only
  // for engine.jar.
  return first_existing(
      base_candidates(roots, {jar, fs::path("resources") / jar, release, fs::path("resources") / release}, jar));
}

std::optional<fs::path> find_stubs_jar(const EngineSearchRoots& roots) {
  const fs::path jar(kStubsJarName);
  return first_existing(base_candidates(roots, {jar, fs::path("resources") / jar}, jar));
}

std::optional<fs::path> find_bundled_java(const EngineSearchRoots& roots) {
  const fs::path java = fs::path("jre") / "bin" / "java";
  return first_existing(base_candidates(roots, {java, fs::path("resources") / java}, java));
}

std::optional<fs::path> find_system_java(const EngineSearchRoots& roots) {
  const fs::path bin_java = fs::path("bin") / "java";
  std::vector<fs::path> candidates;
  if (roots.java_home) candidates.push_back(fs::path(*roots.java_home) / bin_java);
  if (roots.jdk_home) candidates.push_back(fs::path(*roots.jdk_home) / bin_java);
  for (const auto& home : roots.fixed_java_homes) candidates.push_back(home / bin_java);
  if (auto found = first_existing(candidates)) return found;

  // Runtime folders inside the vendor folders, in name order (Linux lists them in no order).
  for (const auto& vendor : roots.vendor_dirs) {
    std::vector<fs::path> runtimes;
    std::error_code ec;
    // A missing vendor folder yields no entries, and an error partway stops listing that folder.
    for (fs::directory_iterator it(vendor, ec), end; !ec && it != end; it.increment(ec)) {
      runtimes.push_back(it->path());
    }
    // Sorting makes the choice repeatable; the first runtime by path with bin/java wins.
    std::sort(runtimes.begin(), runtimes.end());
    for (const auto& runtime : runtimes) {
      if (path_exists(runtime / bin_java)) return runtime / bin_java;
    }
  }

  // Last, "java" on the search path, if it starts and either succeeds or says anything on
  // its standard error.
  auto on_path = find_on_search_path("java", roots.search_path);
  if (!on_path) return std::nullopt;
  auto probe = run_captured(*on_path, {"-version"}, kProbeLimit);
  // "java -version" prints to standard error, so any text there counts as an answer. The bare name
  // is returned, so launching resolves it through PATH again.
  if (probe && (probe->exit_code == 0 || !probe->err.empty())) return fs::path("java");
  return std::nullopt;
}

std::string path_text(const fs::path& path) {
  const std::string& raw = path.native();
  std::string out;
  out.reserve(raw.size());
  auto p = reinterpret_cast<const unsigned char*>(raw.data());
  const auto end = p + raw.size();
  while (p != end) {
    const std::size_t n = json::detail::utf8_sequence_length(p, end);
    // Each byte that starts no valid sequence becomes its own U+FFFD, so "a\xFF\xFEb" becomes "a",
    // two U+FFFD, then "b".
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++p;
    } else {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    }
  }
  return out;
}

std::optional<fs::path> find_on_search_path(const std::string& name, const std::optional<std::string>& search_path) {
  // A name containing a slash is returned without checking that it exists.
  if (name.find('/') != std::string::npos) return fs::path(name);
  if (!search_path) return std::nullopt;
  std::string_view rest = *search_path;
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    // For PATH "/usr/bin::/bin", this tries /usr/bin/java, ./java and /bin/java in turn.
    const fs::path candidate = (entry.empty() ? fs::path(".") : fs::path(std::string(entry))) / name;
    if (is_executable_file(candidate)) return candidate;
    // The text after the last colon is still tried, so a trailing colon adds the current
    // directory.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

}  // namespace rh::extensions
