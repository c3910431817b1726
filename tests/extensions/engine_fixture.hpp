#pragma once
// Shared pieces of the engine tests: the real engine.jar and sample packages of this build,
// a free port and an empty plugins folder per test, and an EngineClient over them. The
// fixture stops whatever engine of ours listens on the port when the test ends.

#include "support/free_port.hpp"
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/runtime.hpp"
#include "extensions/engine_client.hpp"
#include "extensions/engine_process.hpp"
#include "platform/port_owner.hpp"
#include "support/shell_child_process.hpp"

namespace rh::test {

namespace fs = std::filesystem;

inline fs::path engine_build_dir() { return fs::path(RH_BINARY_DIR) / "engine"; }
inline fs::path sample_package(const std::string& name) { return engine_build_dir() / "samples" / (name + ".rh3"); }


// Polls `condition` until it holds or the deadline passes.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The search of this machine, with the engine files of this build and nothing else.
inline extensions::EngineSearchRoots build_roots() {
  auto roots = extensions::EngineSearchRoots::standard(platform::Environment::process());
  roots.program_dir.reset();
  roots.dev_dir.reset();
  roots.current_dir.reset();
  roots.build_engine_dir = engine_build_dir();
  return roots;
}

// A search that finds no Java anywhere (and the engine files only when asked).
inline extensions::EngineSearchRoots roots_without_java(bool with_engine_jar, const fs::path& empty_dir) {
  extensions::EngineSearchRoots roots;
  if (with_engine_jar) roots.build_engine_dir = engine_build_dir();
  roots.search_path = empty_dir.string();
  return roots;
}

// A "java" in `dir` that passes the version probe but, started as the engine, stays alive
// without ever listening. Each start as the engine adds a line to dud_java_runs(dir).
inline fs::path dud_java_runs(const fs::path& dir) { return dir / "runs.log"; }
inline void write_dud_java(const fs::path& dir) {
  const fs::path script = dir / "java";
  {
    std::ofstream out(script, std::ios::trunc);
    out << "#!/bin/sh\n"
        << "if [ \"$1\" = -version ]; then echo 'openjdk version \"17\"' >&2; exit 0; fi\n"
        << "echo started >> '" << dud_java_runs(dir).string() << "'\n"
        << "exec sleep 600\n";
  }
  fs::permissions(script, fs::perms::owner_all);
}

// The number of lines in a file (0 when it does not exist).
inline std::size_t line_count(const fs::path& file) {
  std::ifstream in(file);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

// Another program listening on a port (a child of this test): it accepts connections and
// closes them at once, so requests to it fail quickly. The engine code may not kill it.
class ForeignListener {
 public:
  explicit ForeignListener(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
      ::close(fd);
      throw std::runtime_error("cannot listen");
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      for (;;) {
        const int c = ::accept(fd, nullptr, nullptr);
        if (c >= 0) ::close(c);
      }
    }
    ::close(fd);
  }
  ~ForeignListener() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ForeignListener(const ForeignListener&) = delete;
  ForeignListener& operator=(const ForeignListener&) = delete;
  pid_t pid() const { return pid_; }
  bool still_running() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(engine_build_dir() / "engine.jar")) {
      GTEST_SKIP() << "engine.jar is not built (RH_BUILD_ENGINE=OFF)";
    }
    port = free_port();
    plugins = fs::path(plugins_dir.path());
  }

  void TearDown() override {
    if (engine) extensions::stop_engine(*engine);
    engine.reset();
    if (port != 0) {
      EXPECT_TRUE(eventually([&] { return !platform::has_listener(port); })) << "port still in use";
    }
  }

  std::shared_ptr<extensions::EngineClient> make_engine(extensions::EngineSearchRoots roots = build_roots()) {
    engine = std::make_shared<extensions::EngineClient>(runtime, port, plugins, std::move(roots));
    return engine;
  }

  void install(const std::string& sample) {
    fs::copy_file(sample_package(sample), plugins / (sample + ".rh3"), fs::copy_options::overwrite_existing);
  }

  template <class T>
  T run(Task<T> task) {
    return runtime.block_on(std::move(task));
  }

  Runtime runtime{2, 2};
  TempDir plugins_dir;
  fs::path plugins;
  std::uint16_t port = 0;
  std::shared_ptr<extensions::EngineClient> engine;
};

}  // namespace rh::test
