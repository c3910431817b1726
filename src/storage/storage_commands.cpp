/*
 * Registers the storage commands with the shell's command bodies: first readers for the three item
 * types, then one body per command name. A database command reads its arguments from the call and
 * captures them by value in a lambda. It then hands that lambda to on_database, which runs it on
 * the runtime's database executor and turns the result into JSON. Folder commands go through
 * on_files and the blocking pool instead. Orphan clearing and folder picking already return tasks,
 * so their own coroutines await them directly.
 */
#include "storage/storage_commands.hpp"

#include "shell/command_bodies.hpp"
#include "storage/cache_clearing.hpp"
#include "storage/database.hpp"
#include "storage/folder_commands.hpp"
#include "storage/orphan_clearing.hpp"
#include "storage/search_history.hpp"
#include "storage/storage_locations.hpp"
#include "storage/storage_report.hpp"
#include "storage/watch_history.hpp"
#include "storage/watchlist.hpp"

namespace rh::storage {
namespace {

using shell::CommandCall;

// Takes the call by value: the coroutine outlives the body that starts it.
// Runs one database operation off the runtime's workers (SQLite blocks on its file and on
// the connection's lock), on the runtime's database thread, and turns its result into the
// command's JSON answer.
template <class F>
Task<json::Value> on_database(CommandCall call, F operation) {
  // The shared pointer is copied into the job, so the database stays alive for as long as the job
  // runs on the other thread, whatever happens to the call's state meanwhile.
  std::shared_ptr<const Database> db = call.state->database;
  // A named job, not a temporary inside the co_await expression: g++ 12 may destroy such
  // temporaries twice.
  auto job = [db, operation = std::move(operation)]() -> json::Value {
    // An operation that returns nothing answers JSON null; any other result, such as a vector of
    // rows or an optional row, is converted by json::to_value.
    if constexpr (std::is_void_v<std::invoke_result_t<F, const Database&>>) {
      operation(*db);
      return nullptr;
    } else {
      return json::to_value(operation(*db));
    }
  };
  // This coroutine resumes with the job's JSON once the database executor has run it.
  co_return co_await run_blocking_on(call.app.runtime().database_executor(), std::move(job));
}

// This returns a reference into the call's arguments, so each caller copies the text into its own
// std::string before a job that outlives the body captures it.
const std::string& text(const CommandCall& call, std::string_view key) {
  return call.args.get<std::string>(key);
}

// Runs a folder walk or another blocking file-system job on the blocking pool and answers its
// result as JSON.
template <class F>
Task<json::Value> on_files(CommandCall call, F job) {
  // The job's result is split the same way as in on_database: a job without a result answers null,
  // any other result goes through json::to_value.
  auto answer = [job = std::move(job)]() -> json::Value {
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
      job();
      return nullptr;
    } else {
      return json::to_value(job());
    }
  };
  // The job goes to run_blocking on the runtime, not to the database executor.
  co_return co_await run_blocking(call.app.runtime(), std::move(answer));
}

// The awaited tasks are named locals: g++ 12 may destroy temporaries of a co_await expression
// twice.
Task<json::Value> clear_orphans(CommandCall call) {
  // clear_orphaned_plugins takes the shared state itself, not a Database, and returns a task that
  // is awaited here instead of being wrapped in a blocking job.
  auto clearing = clear_orphaned_plugins(call.state);
  CacheClearResult result = co_await std::move(clearing);
  co_return json::to_value(result);
}

Task<json::Value> pick_folder(CommandCall call) {
  auto picking = select_folder(call.app, call.args.optional<std::string>("defaultPath"));
  std::optional<std::string> chosen = co_await std::move(picking);
  // When no folder comes back, the answer is JSON null rather than a string.
  co_return chosen ? json::Value(*chosen) : json::Value(nullptr);
}

}  // namespace

// Every body reads its arguments before it calls on_database or on_files, so the database jobs
// capture only copies of argument values and never the call itself.
void register_storage_commands(shell::CommandBodies& bodies) {
  bodies.add_record<WatchHistoryItem>("WatchHistoryItem");
  bodies.add_record<WatchlistItem>("WatchlistItem");
  // An absent "types" means no kinds, which the generic record reader cannot express.
  bodies.add_record_readers(
      "SearchHistoryItem", [](const json::Value& v) { return std::any(read_search_history_item(v)); },
      [](const json::Value& v) {
        // The list reader expects a JSON array and reads each element with the same function as
        // the single reader, keeping the array's order.
        std::vector<SearchHistoryItem> items;
        for (const auto& e : v) items.push_back(read_search_history_item(e));
        return std::any(std::move(items));
      });

  bodies.add("add_search_history", [](CommandCall call) {
    auto item = call.args.get<SearchHistoryItem>("item");
    return on_database(call, [item](const Database& db) { add_search_history(db, item); });
  });
  bodies.add("get_search_history", [](CommandCall call) {
    // Here "limit" is optional, so when it is absent get_search_history receives an empty
    // optional.
    auto limit = call.args.optional<std::uint64_t>("limit");
    return on_database(call, [limit](const Database& db) { return get_search_history(db, limit); });
  });
  bodies.add("remove_search_history_item", [](CommandCall call) {
    std::string key = text(call, "key");
    return on_database(call, [key](const Database& db) { remove_search_history_item(db, key); });
  });
  bodies.add("clear_search_history", [](CommandCall call) {
    return on_database(call, [](const Database& db) { clear_search_history(db); });
  });

  bodies.add("save_watch_progress", [](CommandCall call) {
    auto item = call.args.get<WatchHistoryItem>("item");
    return on_database(call, [item](const Database& db) { save_watch_progress(db, item); });
  });
  bodies.add("get_watch_history", [](CommandCall call) {
    // Here "limit" must be present; get_watch_history then binds it as a signed 64-bit number.
    auto limit = call.args.get<std::uint64_t>("limit");
    return on_database(call, [limit](const Database& db) { return get_watch_history(db, limit); });
  });
  bodies.add("get_media_progress", [](CommandCall call) {
    std::string media_id = text(call, "mediaId");
    return on_database(call, [media_id](const Database& db) { return get_media_progress(db, media_id); });
  });
  bodies.add("get_media_watch_history", [](CommandCall call) {
    std::string media_id = text(call, "mediaId");
    // When the title is absent, the query binds NULL for it, and only rows with this media id
    // match.
    auto title = call.args.optional<std::string>("title");
    return on_database(call, [media_id, title](const Database& db) {
      return get_media_watch_history(db, media_id, title);
    });
  });
  bodies.add("clear_watch_history", [](CommandCall call) {
    return on_database(call, [](const Database& db) { clear_watch_history(db); });
  });
  bodies.add("remove_watch_history_item", [](CommandCall call) {
    std::string media_id = text(call, "mediaId");
    return on_database(call, [media_id](const Database& db) { remove_watch_history_item(db, media_id); });
  });

  bodies.add("get_watchlist", [](CommandCall call) {
    return on_database(call, [](const Database& db) { return get_watchlist(db); });
  });
  bodies.add("set_watchlist_item", [](CommandCall call) {
    auto item = call.args.get<WatchlistItem>("item");
    return on_database(call, [item](const Database& db) { set_watchlist_item(db, item); });
  });
  bodies.add("remove_watchlist_item", [](CommandCall call) {
    std::string media_id = text(call, "mediaId");
    return on_database(call, [media_id](const Database& db) { remove_watchlist_item(db, media_id); });
  });

  bodies.add("get_storage_disk_info", [](CommandCall call) {
    auto download_path = call.args.optional<std::string>("downloadPath");
    return on_files(call, [download_path] { return storage_disk_info(download_path); });
  });
  bodies.add("get_storage_directories", [](CommandCall call) {
    // The plugin and data folders come from the shared state on the calling side. The download and
    // engine folders are found inside the job, because engine_folder searches the file system.
    StorageFolders folders;
    folders.plugins_dir = call.state->plugin_manager->plugins_dir;
    folders.data_dir = call.state->data_dir;
    auto custom = call.args.optional<std::string>("customDownloadPath");
    return on_files(call, [folders, custom] {
      // The captured folders are const in a non-mutable lambda, so a fresh copy receives the two
      // folders found in the job.
      StorageFolders measured = folders;
      measured.download_dir = resolve_download_dir(custom);
      measured.engine_dir = engine_folder();
      return storage_directories(measured);
    });
  });
  bodies.add("clear_directory_cache", [](CommandCall call) {
    // Only this exact target clears orphaned packages; every other one clears the cache folder.
    if (text(call, "target") == "orphaned_plugins") return clear_orphans(call);
    auto data_dir = call.state->data_dir;
    return on_files(call, [data_dir] { return clear_cache_folder(data_dir); });
  });
  bodies.add("open_directory", [](CommandCall call) {
    std::filesystem::path path = text(call, "path");
    // The path is built from the argument text exactly as given, and the app is captured by value
    // for the job.
    return on_files(call, [app = call.app, path] { open_directory(app, path); });
  });
  bodies.add("select_folder", [](CommandCall call) { return pick_folder(call); });
}

}  // namespace rh::storage
