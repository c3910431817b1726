// The watch-history commands through the command table, each next to the same SQL statement
// run directly on the same SQLite connection in this process:
//   save_watch_progress: one upsert per call (calls per second);
//   get_watch_history:   limit 50 over 10,000 rows.
// The command path is the program's own: Dispatcher::handle with the real command table and
// bodies, arguments read from JSON, the body's task on the runtime, the statement on the
// runtime's one database thread (every statement of the commands runs there, one at a time),
// the JSON answer handed to the reply callback. Only the transport (the window's message
// handler or the bridge's HTTP) is left out. The direct path prepares the statement anew per
// call, binds and steps it (and reads the rows) on the benchmark's own thread, as the storage
// layer itself does.

#include <benchmark/benchmark.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include "command_call.hpp"
#include "core/runtime.hpp"
#include "shell/app_handle.hpp"
#include "shell/app_state.hpp"
#include "shell/command_bodies.hpp"
#include "shell/dispatch.hpp"
#include "storage/database.hpp"
#include "storage/watch_history.hpp"

namespace {

namespace fs = std::filesystem;
using namespace rh;

constexpr const char* kSave = R"sql(
        INSERT INTO watch_history (
            media_id, provider_id, title, poster_url, episode_num, season_num,
            episode_name, position_ms, duration_ms, last_watched_at, is_completed
        ) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)
        ON CONFLICT(media_id, episode_num, season_num) DO UPDATE SET
            position_ms = excluded.position_ms,
            duration_ms = excluded.duration_ms,
            last_watched_at = excluded.last_watched_at,
            is_completed = excluded.is_completed,
            poster_url = COALESCE(excluded.poster_url, watch_history.poster_url),
            title = excluded.title
        )sql";

constexpr const char* kRecent = R"sql(
        SELECT id, media_id, provider_id, title, poster_url, episode_num, season_num,
               episode_name, position_ms, duration_ms, last_watched_at, is_completed
        FROM watch_history
        ORDER BY last_watched_at DESC
        LIMIT ?1
        )sql";

constexpr int kMedia = 1000;      // save_watch_progress cycles through this many titles
constexpr int kHistoryRows = 10000;

// Main-thread jobs run at once on the caller; events are dropped.
class BenchHost final : public shell::ShellHost {
 public:
  void post_main(std::function<void()> job) override { job(); }
  void deliver_event(std::string, std::string) override {}
  shell::Window* window(std::string_view) override { return nullptr; }
};

// A database file in a fresh temporary folder, the application state over it and the
// dispatcher with every command body.
struct Fixture {
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "rh-bench-storage-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    auto state = std::make_shared<shell::AppState>();
    state->data_dir = dir;
    state->database = std::make_shared<const storage::Database>(storage::Database::open(dir / storage::kDatabaseFileName));
    database = state->database;
    app.manage(state);
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // One call through the table, waited for.
  json::Value call(const char* command, const json::Value& args) { return call_command(dispatcher, command, args); }

  fs::path dir;
  Runtime runtime;
  shell::AppHandle app{runtime, std::make_shared<BenchHost>(), std::make_shared<shell::AppContext>()};
  shell::Dispatcher dispatcher{app, shell::all_command_bodies()};
  std::shared_ptr<const storage::Database> database;
};

json::Value save_args(std::int64_t n) {
  return json::Value{{"item",
                      {{"media_id", "media-" + std::to_string(n % kMedia)},
                       {"provider_id", "Provider"},
                       {"title", "Title " + std::to_string(n % kMedia)},
                       {"poster_url", "https://img.example/poster.jpg"},
                       {"episode_num", 3},
                       {"season_num", 1},
                       {"episode_name", "Episode three"},
                       {"position_ms", n * 5000},
                       {"duration_ms", 1440000},
                       {"last_watched_at", 1700000000000 + n},
                       {"is_completed", false}}}};
}

void save_direct(const storage::Database& db, std::int64_t n) {
  db.with_connection([n](SQLite::Database& conn) {
    SQLite::Statement st(conn, kSave);
    const std::string media = "media-" + std::to_string(n % kMedia);
    const std::string title = "Title " + std::to_string(n % kMedia);
    st.bind(1, media);
    st.bind(2, "Provider");
    st.bind(3, title);
    st.bind(4, "https://img.example/poster.jpg");
    st.bind(5, static_cast<std::int64_t>(3));
    st.bind(6, static_cast<std::int64_t>(1));
    st.bind(7, "Episode three");
    st.bind(8, static_cast<std::int64_t>(n * 5000));
    st.bind(9, static_cast<std::int64_t>(1440000));
    st.bind(10, static_cast<std::int64_t>(1700000000000 + n));
    st.bind(11, static_cast<std::int64_t>(0));
    st.exec();
  });
}

void BM_SaveWatchProgress_Command(benchmark::State& state) {
  Fixture f;
  std::int64_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.call("save_watch_progress", save_args(n++)));
  state.SetItemsProcessed(state.iterations());
}

void BM_SaveWatchProgress_Direct(benchmark::State& state) {
  Fixture f;
  std::int64_t n = 0;
  for (auto _ : state) save_direct(*f.database, n++);
  state.SetItemsProcessed(state.iterations());
}

// 10,000 rows: 2,500 titles with four episodes each, distinct times.
void fill_history(const storage::Database& db) {
  db.with_connection([](SQLite::Database& conn) {
    SQLite::Transaction tx(conn);
    SQLite::Statement st(conn, kSave);
    for (int i = 0; i < kHistoryRows; ++i) {
      const std::string media = "media-" + std::to_string(i / 4);
      st.bind(1, media);
      st.bind(2, "Provider");
      st.bind(3, "Title " + std::to_string(i / 4));
      st.bind(4, "https://img.example/poster.jpg");
      st.bind(5, static_cast<std::int64_t>(i % 4 + 1));
      st.bind(6, static_cast<std::int64_t>(1));
      st.bind(7, "Episode " + std::to_string(i % 4 + 1));
      st.bind(8, static_cast<std::int64_t>(i * 1000));
      st.bind(9, static_cast<std::int64_t>(1440000));
      st.bind(10, static_cast<std::int64_t>(1700000000000 + (i * 7919) % kHistoryRows));
      st.bind(11, static_cast<std::int64_t>(i % 3 == 0));
      st.exec();
      st.reset();
    }
    tx.commit();
  });
}

void BM_GetWatchHistory50_Command(benchmark::State& state) {
  Fixture f;
  fill_history(*f.database);
  const json::Value args{{"limit", 50}};
  for (auto _ : state) {
    json::Value rows = f.call("get_watch_history", args);
    if (rows.size() != 50) throw std::runtime_error("expected 50 rows");
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations());
}

// The rows read into plain values, the way any caller would have to hold them.
struct Row {
  std::int64_t id;
  std::string media_id, provider_id, title;
  std::string poster_url;
  std::int64_t episode_num, season_num;
  std::string episode_name;
  std::int64_t position_ms, duration_ms, last_watched_at, is_completed;
};

void BM_GetWatchHistory50_Direct(benchmark::State& state) {
  Fixture f;
  fill_history(*f.database);
  for (auto _ : state) {
    std::vector<Row> rows = f.database->with_connection([](SQLite::Database& conn) {
      std::vector<Row> out;
      SQLite::Statement st(conn, kRecent);
      st.bind(1, static_cast<std::int64_t>(50));
      while (st.executeStep()) {
        out.push_back(Row{st.getColumn(0).getInt64(), st.getColumn(1).getString(), st.getColumn(2).getString(),
                          st.getColumn(3).getString(), st.getColumn(4).getString(), st.getColumn(5).getInt64(),
                          st.getColumn(6).getInt64(), st.getColumn(7).getString(), st.getColumn(8).getInt64(),
                          st.getColumn(9).getInt64(), st.getColumn(10).getInt64(), st.getColumn(11).getInt64()});
      }
      return out;
    });
    if (rows.size() != 50) throw std::runtime_error("expected 50 rows");
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations());
}

// Where the command's extra time goes: the storage function alone (the same statement read
// into the records), and a command on an empty table (the dispatch and its thread hops).
void BM_GetWatchHistory50_Storage(benchmark::State& state) {
  Fixture f;
  fill_history(*f.database);
  for (auto _ : state) {
    auto rows = storage::get_watch_history(*f.database, 50);
    if (rows.size() != 50) throw std::runtime_error("expected 50 rows");
    benchmark::DoNotOptimize(rows);
  }
}

void BM_EmptyWatchlist_Command(benchmark::State& state) {
  Fixture f;
  const json::Value args = json::Value::object();
  for (auto _ : state) {
    json::Value rows = f.call("get_watchlist", args);
    benchmark::DoNotOptimize(rows);
  }
}

BENCHMARK(BM_EmptyWatchlist_Command)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetWatchHistory50_Storage)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveWatchProgress_Command)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveWatchProgress_Direct)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetWatchHistory50_Command)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetWatchHistory50_Direct)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
