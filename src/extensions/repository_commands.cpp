#include "extensions/repository_commands.hpp"

#include <chrono>
#include <exception>
#include <utility>
#include <vector>

#include "extensions/package_removal.hpp"
#include "extensions/repository_fetch.hpp"
#include "extensions/repository_links.hpp"
#include "extensions/repository_records.hpp"
#include "shell/command_bodies.hpp"
#include "core/name_matching.hpp"
#include "storage/repository_rows.hpp"

namespace rh::extensions {
namespace {

using shell::AppState;
using shell::CommandCall;

// Runs one database operation on the blocking pool (SQLite waits on its file and its lock).
template <class F>
auto on_database(const AppState& state, F operation) -> Task<std::invoke_result_t<F, const storage::Database&>> {
  std::shared_ptr<const storage::Database> db = state.database;
  auto job = [db, operation = std::move(operation)] { return operation(*db); };
  co_return co_await run_blocking(state.engine->runtime(), std::move(job));
}

std::int64_t now_in_seconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds > 0 ? static_cast<std::int64_t>(seconds) : 0;
}

Task<std::vector<RepositoryRecord>> list_rows(const AppState& state) {
  // Named operands: g++ 12 may destroy a lambda built inside a co_await expression twice.
  auto list = [](const storage::Database& db) { return storage::list_repositories(db); };
  co_return co_await on_database(state, std::move(list));
}

Task<void> upsert(const AppState& state, RepositoryRecord record, std::string manifest_json) {
  auto write = [record = std::move(record), manifest_json = std::move(manifest_json)](const storage::Database& db) {
    storage::upsert_repository(db, record, manifest_json);
  };
  co_await on_database(state, std::move(write));
}

Task<void> reload_ignoring_outcome(EngineClient& engine) {
  try {
    co_await engine.reload_extensions();
  } catch (const std::exception&) {
    // The engine reads the folder when it next starts.
  }
}

// The names a stored repository's plugins go by: each name, then its internal name when that
// is more than a change of letter case.
std::vector<std::string> plugin_names(const RepositoryManifest& manifest) {
  std::vector<std::string> names;
  for (const PluginManifest& plugin : manifest.plugins) {
    names.push_back(plugin.name);
    if (plugin.internal_name && !names::equals_ignoring_ascii_case(*plugin.internal_name, plugin.name)) {
      names.push_back(*plugin.internal_name);
    }
  }
  return names;
}

bool flag_or_true(const CommandCall& call, std::string_view key) {
  return call.args.optional<bool>(key).value_or(true);
}

}  // namespace

Task<json::Value> get_repositories(std::shared_ptr<const AppState> state) {
  co_return write_repository_records(co_await list_rows(*state));
}

Task<json::Value> fetch_repository(std::shared_ptr<const AppState> state, std::string url) {
  const RepositoryManifest manifest = co_await fetch_repository_manifest(state->plugin_manager, std::move(url));
  co_return json::to_value(manifest);
}

Task<json::Value> add_repository(std::shared_ptr<const AppState> state, std::string url,
                                 std::optional<std::string> name) {
  const RepositoryManifest manifest = co_await fetch_repository_manifest(state->plugin_manager, std::move(url));
  RepositoryRecord record;
  record.name = name && !trim_white_space(*name).empty() ? *name : manifest.name;
  record.url = manifest.url;
  record.manifest_version = manifest.manifest_version;
  record.plugin_count = manifest.plugins.size();
  record.added_at = now_in_seconds();
  std::string text = write_repository_manifest(manifest);
  co_await upsert(*state, record, std::move(text));
  // The listing just fetched comes with the record, so the page shows it without fetching the
  // repository again.
  json::Value answer = json::to_value(record);
  answer["plugins"] = json::to_value(manifest.plugins);
  co_return answer;
}

Task<json::Value> sync_repositories(std::shared_ptr<const AppState> state) {
  const std::vector<RepositoryRecord> rows = co_await list_rows(*state);
  for (const RepositoryRecord& row : rows) {
    std::optional<RepositoryManifest> fetched;
    try {
      fetched = co_await fetch_repository_manifest(state->plugin_manager, row.url);
    } catch (const std::exception&) {
      continue;  // unreachable: the row keeps what it had
    }
    RepositoryRecord record;
    record.name = fetched->name;
    record.url = row.url;
    record.icon_url = row.icon_url;
    record.manifest_version = fetched->manifest_version;
    record.plugin_count = fetched->plugins.size();
    record.added_at = row.added_at;
    try {
      std::string text = write_repository_manifest(*fetched);
      co_await upsert(*state, std::move(record), std::move(text));
    } catch (const std::exception&) {
      // The row stays as it was.
    }
  }
  co_return write_repository_records(co_await list_rows(*state));
}

Task<json::Value> delete_repository(std::shared_ptr<const AppState> state, std::string url, bool delete_plugins) {
  // Whether the URL is a stored repository: only then may its deletion empty the folder.
  bool was_stored = false;
  if (delete_plugins) {
    std::optional<std::string> text;
    try {
      auto read = [url](const storage::Database& db) { return storage::get_repository_manifest_json(db, url); };
      text = co_await on_database(*state, std::move(read));
    } catch (const std::exception&) {
      // Unreadable: no plugins are named.
    }
    was_stored = text.has_value();
    std::optional<RepositoryManifest> manifest;
    if (text) {
      try {
        manifest = deserialize_repository_manifest(*text);
      } catch (const std::exception&) {
        // A manifest that cannot be read names no plugins.
      }
    }
    if (manifest) {
      std::vector<std::string> names = plugin_names(*manifest);
      try {
        co_await uninstall_plugins(state, std::move(names));
      } catch (const std::exception&) {
        // Ignored: the row goes either way.
      }
    }
  }

  auto remove = [url](const storage::Database& db) { storage::delete_repository(db, url); };
  co_await on_database(*state, std::move(remove));

  if (delete_plugins && was_stored) {
    std::optional<std::vector<RepositoryRecord>> remaining;
    try {
      remaining = co_await list_rows(*state);
    } catch (const std::exception&) {
      // Unknown: nothing more is removed.
    }
    if (remaining && remaining->empty()) {
      try {
        co_await remove_all_plugin_files(state);
      } catch (const std::exception&) {
        // Ignored: the row is gone either way.
      }
    }
  }
  co_await reload_ignoring_outcome(*state->engine);
  co_return nullptr;
}

Task<json::Value> delete_all_repositories(std::shared_ptr<const AppState> state, bool delete_plugins) {
  if (delete_plugins) {
    try {
      co_await remove_all_plugin_files(state);
    } catch (const std::exception&) {
      // Ignored: the rows go all the same.
    }
  }
  auto remove = [](const storage::Database& db) { storage::delete_all_repositories(db); };
  co_await on_database(*state, std::move(remove));
  co_await reload_ignoring_outcome(*state->engine);
  co_return nullptr;
}

void register_repository_commands(shell::CommandBodies& bodies) {
  bodies.add("get_repositories", [](CommandCall call) { return get_repositories(call.state); });
  bodies.add("fetch_repository", [](CommandCall call) {
    return fetch_repository(call.state, call.args.get<std::string>("url"));
  });
  bodies.add("add_repository", [](CommandCall call) {
    return add_repository(call.state, call.args.get<std::string>("url"), call.args.optional<std::string>("name"));
  });
  bodies.add("sync_repositories", [](CommandCall call) { return sync_repositories(call.state); });
  bodies.add("delete_repository", [](CommandCall call) {
    return delete_repository(call.state, call.args.get<std::string>("url"), flag_or_true(call, "deletePlugins"));
  });
  bodies.add("delete_all_repositories", [](CommandCall call) {
    return delete_all_repositories(call.state, flag_or_true(call, "deletePlugins"));
  });
}

}  // namespace rh::extensions
