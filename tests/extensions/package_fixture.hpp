#pragma once
// Shared pieces of the repository and package tests: an application state over a real
// database file, a plugins folder and an engine client, commands called through the real
// dispatcher, loopback servers for repositories and packages, and small package archives.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "extensions/engine_client.hpp"
#include "extensions/engine_fixture.hpp"
#include "extensions/plugin_manager.hpp"
#include "shell/app_state.hpp"
#include "shell/command_bodies.hpp"
#include "shell/dispatch.hpp"
#include "storage/database.hpp"
#include "support/free_port.hpp"
#include "support/http_test_server.hpp"
#include "support/recording_host.hpp"
#include "support/shell_child_process.hpp"
#include "support/zip_writer.hpp"

namespace rh::test {

// A package archive whose manifest names the plugin.
inline std::string package_bytes(const std::string& name, int version = 1) {
  ZipWriter zip;
  zip.add("plugin.json", json::dump(json::Value{{"name", name}, {"version", version}}), ZipWriter::kDeflate);
  return zip.finish();
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The names in a folder, sorted; temporary files included, so a test sees any left behind.
inline std::vector<std::string> folder_names(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// An application state with the database, plugin manager and engine of one test, and the
// dispatcher that runs commands on it.
class AppUnderTest {
 public:
  AppUnderTest(Runtime& runtime, const fs::path& home, std::shared_ptr<extensions::EngineClient> engine,
               const fs::path& plugins)
      : runtime_(runtime) {
    auto state = std::make_shared<shell::AppState>();
    state->data_dir = home / "data";
    state->database =
        std::make_shared<const storage::Database>(storage::Database::open(state->data_dir / storage::kDatabaseFileName));
    state->plugin_manager = extensions::create_plugin_manager(runtime, plugins);
    state->engine = std::move(engine);
    state_ = state;
    auto app = recording_app(runtime, host_);
    app.manage(state_);
    dispatcher_ = std::make_unique<shell::Dispatcher>(app, shell::all_command_bodies());
  }

  const std::shared_ptr<const shell::AppState>& state() const { return state_; }

  // Calls a command as the front-end does and waits for its answer.
  shell::Reply invoke(const std::string& command, json::Value args = json::Value::object()) {
    auto answer = std::make_shared<std::promise<shell::Reply>>();
    auto future = answer->get_future();
    shell::Invocation call;
    call.command = command;
    call.body.json = std::move(args);
    call.reply = [answer](shell::Reply r) { answer->set_value(std::move(r)); };
    dispatcher_->handle(std::move(call));
    return future.get();
  }

  // The value of a command that must succeed.
  json::Value value_of(const std::string& command, json::Value args = json::Value::object()) {
    shell::Reply r = invoke(command, std::move(args));
    EXPECT_TRUE(r.ok) << command << ": " << r.error;
    return r.value;
  }

  // The text of a command that must fail.
  std::string error_of(const std::string& command, json::Value args = json::Value::object()) {
    shell::Reply r = invoke(command, std::move(args));
    EXPECT_FALSE(r.ok) << command << " resolved with " << json::dump(r.value);
    return r.error;
  }

 private:
  Runtime& runtime_;
  std::shared_ptr<RecordingHost> host_ = std::make_shared<RecordingHost>();
  std::shared_ptr<const shell::AppState> state_;
  std::unique_ptr<shell::Dispatcher> dispatcher_;
};

// Repository and package tests without a running engine: the engine client points at a free
// port and finds no Java, so reloads fail at once and starts fail fast.
class PackagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(empty);
    engine = std::make_shared<extensions::EngineClient>(runtime, free_port(), plugins,
                                                        roots_without_java(false, empty));
    app = std::make_unique<AppUnderTest>(runtime, home, engine, plugins);
  }

  template <class T>
  T run(Task<T> task) {
    return runtime.block_on(std::move(task));
  }

  // A plugin entry of a repository document.
  static json::Value entry(const std::string& name, const std::string& url) {
    return json::Value{{"name", name}, {"url", url}, {"version", 1}};
  }

  Runtime runtime{2, 2};
  TempDir home_dir;
  fs::path home{home_dir.path()};
  fs::path plugins = home / "plugins";
  fs::path empty = home / "empty";
  std::shared_ptr<extensions::EngineClient> engine;
  std::unique_ptr<AppUnderTest> app;
  HttpTestServer server;
};

}  // namespace rh::test
