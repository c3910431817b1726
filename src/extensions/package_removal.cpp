#include "extensions/package_removal.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

#include "core/error.hpp"
#include "core/log.hpp"
#include "extensions/engine_process.hpp"
#include "extensions/installed_packages.hpp"
#include "extensions/java_discovery.hpp"
#include "extensions/package_names.hpp"
#include "extensions/repository_records.hpp"
#include "platform/environment.hpp"
#include "core/name_matching.hpp"
#include "storage/repository_rows.hpp"

namespace rh::extensions {
namespace {

namespace fs = std::filesystem;

// How long the engine is given to let go of its files after it was killed.
constexpr std::chrono::milliseconds kReleasePause{300};

std::string replace_spaces(std::string text) {
  for (char& c : text) {
    if (c == ' ') c = '_';
  }
  return text;
}

bool ascii_lower_equal(std::string_view a, std::string_view b) { return names::equals_ignoring_ascii_case(a, b); }

// The names of the folder's entries in file-name order, or nothing when the folder's status
// cannot be read. Throws rh::Error when it cannot be listed or stepping through it fails.
std::optional<std::vector<std::string>> folder_entries(const fs::path& dir) {
  struct stat status {};
  if (::stat(dir.c_str(), &status) != 0) return std::nullopt;
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) throw Error(system_error_text(ec.value()));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    names.push_back(it->path().filename().native());
  }
  if (ec) throw Error(system_error_text(ec.value()));
  std::sort(names.begin(), names.end());
  return names;
}

// Deletes one folder entry (never a folder's content): throws rh::Error with the system's text.
void delete_entry(const fs::path& path) {
  if (::unlink(path.c_str()) != 0) throw Error(system_error_text(errno));
}

bool is_package_extension(std::string_view file_name) {
  const auto ext = file_extension(file_name);
  if (!ext) return false;
  return ascii_lower_equal(*ext, "rh3") || ascii_lower_equal(*ext, "jar");
}

// Runs the deletions of each name once; the number of names that lost at least one file, and
// whether any deletion failed.
std::pair<std::size_t, bool> delete_pass(const fs::path& dir, const std::vector<std::string>& names, bool report) {
  std::size_t count = 0;
  bool failed = false;
  for (const std::string& name : names) {
    try {
      if (delete_plugin_files(dir, name)) ++count;
    } catch (const std::exception& e) {
      failed = true;
      if (report) {
        log::out("[Plugins] File delete for '{}' locked/failed ({}). Will release lock via engine restart.", name,
                 e.what());
      }
    }
  }
  return {count, failed};
}

// Ends the engine (on the blocking pool) and gives it time to let go of its files. False when
// the port holds a program that may not be killed: the files are deleted all the same (an open
// file can be deleted here), but no engine is started again, since none could listen there.
// The reason is then the engine's last error and was printed.
Task<bool> stop_engine_for_removal(EngineClient& engine) {
  engine.ready().store(false);
  auto clearing = clear_engine_port(engine);  // named: see the g++ 12 co_await pitfall
  const bool cleared = co_await std::move(clearing);
  co_await sleep_for(kReleasePause);
  co_return cleared;
}

// Starts the engine again; its outcome is left in the client.
Task<void> start_engine_ignoring_outcome(EngineClient& engine) {
  try {
    co_await start_engine(engine);
  } catch (const std::exception&) {
    // The failure is the engine's last error; removal does not depend on it.
  }
}

Task<void> reload_ignoring_outcome(EngineClient& engine) {
  try {
    co_await engine.reload_extensions();
  } catch (const std::exception&) {
    // An engine that is down loads the folder as it is when it starts.
  }
}

}  // namespace

bool package_file_belongs_to(std::string_view file_name, std::string_view name) {
  if (name.empty()) return false;
  const std::string underscore_key = lower_case(replace_spaces(std::string(name)));
  const std::string lower_key = lower_case(name);
  const std::string letters_key = names::keep_alphanumeric(name);

  const std::string_view raw_stem = file_stem(file_name);
  const std::string stem = platform::is_valid_utf8(raw_stem) ? std::string(raw_stem) : std::string();
  const std::string lower_stem = lower_case(stem);
  if (lower_stem == underscore_key || lower_stem == lower_key) return true;
  if (!letters_key.empty() && letters_key == names::keep_alphanumeric(stem)) return true;
  return ascii_lower_equal(file_name, name);
}

bool delete_plugin_files(const fs::path& plugins_dir, std::string_view name) {
  const auto entries = folder_entries(plugins_dir);
  if (!entries) return false;
  bool deleted = false;
  for (const std::string& entry : *entries) {
    if (!package_file_belongs_to(entry, name)) continue;
    const fs::path path = plugins_dir / entry;
    log::out("[PluginManager] Deleting plugin file {}", path_text(path));
    delete_entry(path);
    deleted = true;
  }
  return deleted;
}

Task<std::size_t> uninstall_plugins(std::shared_ptr<const shell::AppState> state, std::vector<std::string> names) {
  if (names.empty()) co_return 0;
  EngineClient& engine = *state->engine;
  const fs::path dir = state->plugin_manager->plugins_dir;

  auto first = [dir, names] { return delete_pass(dir, names, true); };
  auto [count, failed] = co_await run_blocking(engine.runtime(), std::move(first));
  if (!failed) {
    co_await reload_ignoring_outcome(engine);
    co_return count;
  }

  // A file stayed, most likely held by the engine: stop it, delete again, start it again.
  const bool stopped = co_await stop_engine_for_removal(engine);
  auto second = [dir, names] { return delete_pass(dir, names, false).first; };
  count += co_await run_blocking(engine.runtime(), std::move(second));
  if (stopped) co_await start_engine_ignoring_outcome(engine);
  co_return count;
}

Task<std::size_t> remove_all_plugin_files(std::shared_ptr<const shell::AppState> state) {
  EngineClient& engine = *state->engine;
  const fs::path dir = state->plugin_manager->plugins_dir;
  const bool stopped = co_await stop_engine_for_removal(engine);

  // A failure ends the removal at once and leaves the engine stopped until something starts it.
  auto remove = [dir]() -> std::size_t {
    const auto entries = folder_entries(dir);
    if (!entries) return 0;
    std::size_t count = 0;
    for (const std::string& entry : *entries) {
      if (!is_package_extension(entry)) continue;
      const fs::path path = dir / entry;
      log::out("[PluginManager] Removing plugin file {}", path_text(path));
      delete_entry(path);
      ++count;
    }
    return count;
  };
  const std::size_t count = co_await run_blocking(engine.runtime(), std::move(remove));
  if (stopped) co_await start_engine_ignoring_outcome(engine);
  co_return count;
}

std::vector<std::string> orphaned_package_names(const std::vector<PluginManifest>& installed,
                                                const std::vector<PluginManifest>& repository_plugins) {
  std::vector<std::string> orphans;
  for (const PluginManifest& package : installed) {
    const std::string_view package_internal = package.internal_name ? *package.internal_name : std::string_view();
    const bool claimed =
        std::any_of(repository_plugins.begin(), repository_plugins.end(), [&](const PluginManifest& plugin) {
          const std::string_view plugin_internal = plugin.internal_name ? *plugin.internal_name : std::string_view();
          return ascii_lower_equal(package.name, plugin.name) || ascii_lower_equal(package.name, plugin_internal) ||
                 ascii_lower_equal(package_internal, plugin.name);
        });
    if (!claimed) orphans.push_back(package.name);
  }
  return orphans;
}

Task<std::size_t> cleanup_orphaned_plugins(std::shared_ptr<const shell::AppState> state) {
  Runtime& runtime = state->engine->runtime();
  std::shared_ptr<const storage::Database> db = state->database;
  // A database failure stops the clean-up: read as "no repositories" it would remove every package.
  auto read_plugins = [db] {
    return storage::get_all_repository_plugins(
        *db, [](const std::string& text) { return deserialize_repository_manifest(text).plugins; });
  };
  const std::vector<PluginManifest> repository_plugins = co_await run_blocking(runtime, std::move(read_plugins));

  const fs::path dir = state->plugin_manager->plugins_dir;
  auto list = [dir]() -> std::vector<PluginManifest> {
    try {
      return list_installed_packages(dir);
    } catch (const std::exception&) {
      return {};
    }
  };
  const std::vector<PluginManifest> installed = co_await run_blocking(runtime, std::move(list));

  if (repository_plugins.empty()) co_return co_await remove_all_plugin_files(state);
  std::vector<std::string> orphans = orphaned_package_names(installed, repository_plugins);
  co_return co_await uninstall_plugins(state, std::move(orphans));
}

}  // namespace rh::extensions
