// The database-backed commands as the command table runs them, in process: every statement
// they issue runs on the runtime's database thread, none on the blocking pool or a worker.
// SQLite's statement trace is called on the thread that runs the statement, so it names the
// thread of each statement the commands ran.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/runtime.hpp"
#include "shell/app_state.hpp"
#include "shell/command_bodies.hpp"
#include "shell/dispatch.hpp"
#include "storage_fixture.hpp"
#include "support/recording_host.hpp"

using namespace std::chrono_literals;

namespace rh::storage::test {
namespace {

// The statements run on a connection, with the thread that ran each.
class StatementThreads {
 public:
  // One traced statement: the thread that started it and its SQL text.
  struct Run {
    std::thread::id thread;
    std::string sql;
  };

  // Registers traced on db's connection under its lock with this as the context pointer, so the
  // object must not move; copying is deleted and the destructor unregisters. Once per statement
  // SQLITE_TRACE_STMT calls traced on the thread that runs that statement.
  explicit StatementThreads(const Database& db) : db_(db) {
    db_.with_connection([this](SQLite::Database& conn) {
      sqlite3_trace_v2(conn.getHandle(), SQLITE_TRACE_STMT, &StatementThreads::traced, this);
    });
  }
  // Unregisters before the members are destroyed, so no callback can reach a dead object.
  ~StatementThreads() {
    db_.with_connection([](SQLite::Database& conn) { sqlite3_trace_v2(conn.getHandle(), 0, nullptr, nullptr); });
  }
  StatementThreads(const StatementThreads&) = delete;
  StatementThreads& operator=(const StatementThreads&) = delete;

  // The runs noted so far, and forgets them.
  std::vector<Run> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(runs_, {});
  }

 private:
  // For SQLITE_TRACE_STMT the last argument is the statement's SQL text; the result is returned as
  // 0.
  static int traced(unsigned, void* self, void*, void* sql) {
    auto* threads = static_cast<StatementThreads*>(self);
    // Statements may run on other threads than the test's, so each push is done under the lock
    // that take also holds.
    std::lock_guard lock(threads->mutex_);
    threads->runs_.push_back({std::this_thread::get_id(), static_cast<const char*>(sql)});
    return 0;
  }

  // Held by reference, so the Database must outlive this object.
  const Database& db_;
  std::mutex mutex_;
  std::vector<Run> runs_;  // guarded by mutex_
};

struct Call {
  const char* command;
  const char* args;
};

using StorageCommandThreads = StorageTest;

TEST_F(StorageCommandThreads, EveryStatementOfTheStorageCommandsRunsOnTheDatabaseThread) {
  Runtime runtime{2, 2};
  auto host = std::make_shared<rh::test::RecordingHost>();
  shell::AppHandle app = rh::test::recording_app(runtime, host);
  auto state = std::make_shared<shell::AppState>();
  state->data_dir = dir.path() / "data";
  // The application state gets a Database built from the fixture's, and the traced connection is
  // expected to see the statements the commands run through it.
  state->database = std::make_shared<const Database>(db);
  app.manage(state);
  shell::Dispatcher dispatcher(app, shell::all_command_bodies());

  // Learns the database thread's id by posting a task to the database executor and waiting for the
  // task to report it.
  std::promise<std::thread::id> database_thread;
  asio::post(runtime.database_executor(), [&database_thread] { database_thread.set_value(std::this_thread::get_id()); });
  const std::thread::id database = database_thread.get_future().get();

  // Tracing starts after setup, so take only sees statements from the calls below.
  StatementThreads statements(db);
  // The order matters: a save comes before the reads and removal of m1, and each add comes before
  // its listing and removal, so every call has a row to work on.
  const Call calls[] = {
      {"save_watch_progress", R"({"item":{"media_id":"m1","provider_id":"P","title":"Dune","poster_url":null,
        "episode_num":2,"season_num":1,"episode_name":"Two","position_ms":5000,"duration_ms":60000,
        "last_watched_at":1700000000000,"is_completed":false}})"},
      {"get_watch_history", R"({"limit":10})"},
      {"get_media_progress", R"({"mediaId":"m1"})"},
      {"get_media_watch_history", R"({"mediaId":"m1","title":"Dune"})"},
      {"remove_watch_history_item", R"({"mediaId":"m1"})"},
      {"clear_watch_history", "{}"},
      {"add_search_history", R"({"item":{"search_text":"q","searched_at":1,"types":["Anime"],"key":"k"}})"},
      {"get_search_history", R"({"limit":5})"},
      {"remove_search_history_item", R"({"key":"k"})"},
      {"clear_search_history", "{}"},
      {"set_watchlist_item", R"({"item":{"media_id":"w","provider_id":"P","title":"T","poster_url":null,
        "tv_type":"Movie","status":"planned","score":8,"added_at":1}})"},
      {"get_watchlist", "{}"},
      {"remove_watchlist_item", R"({"mediaId":"w"})"},
  };
  // Each command is awaited before take is called, so the statements recorded belong to that
  // command.
  for (const Call& call : calls) {
    SCOPED_TRACE(call.command);
    std::promise<shell::Reply> answered;
    auto reply = answered.get_future();
    dispatcher.handle(shell::Invocation{call.command, shell::InvokeBody{false, json::parse_loose(call.args)},
                                        [&answered](shell::Reply r) { answered.set_value(std::move(r)); }});
    // The wait is bounded so that a command that never answers fails the test instead of hanging
    // it.
    ASSERT_EQ(reply.wait_for(120s), std::future_status::ready) << "no answer";
    const shell::Reply r = reply.get();
    ASSERT_TRUE(r.ok) << r.error;

    const auto runs = statements.take();
    // A command that ran no statement would pass the thread check vacuously, so it is flagged.
    EXPECT_FALSE(runs.empty()) << "the command ran no statement";
    for (const auto& run : runs) EXPECT_EQ(run.thread, database) << "ran elsewhere: " << run.sql;
  }
}

}  // namespace
}  // namespace rh::storage::test
