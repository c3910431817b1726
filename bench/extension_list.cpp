// get_available_extensions' answer time with three packages installed, in the three states the
// engine is in when the list must not wait for it: no engine can start (no engine.jar), an
// engine is starting (a stand-in "java" that stays alive and never answers, so the start lasts
// minutes), and an engine that answers its provider list after two seconds. Prints the median
// and the slowest answer of each (goal: every answer within the 400 ms engine wait plus the
// package listing, far from the engine's start or reply).

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/extension_list.hpp"
#include "core/runtime.hpp"
#include "extensions/engine_client.hpp"
#include "extensions/engine_process.hpp"
#include "storage/database.hpp"
#include "support/free_port.hpp"
// The test fixtures' loopback server and ZIP writer, compiled into this program.
#include "support/http_test_server.cpp"
#include "support/zip_writer.cpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Setup {
  fs::path dir;
  fs::path plugins;
  rh::Runtime runtime{2, 2};
  std::unique_ptr<rh::storage::Database> db;
  std::shared_ptr<rh::extensions::EngineClient> down;
  std::shared_ptr<rh::extensions::EngineClient> starting;
  std::shared_ptr<rh::extensions::EngineClient> slow;
  rh::test::HttpTestServer slow_engine;
};
Setup* g = nullptr;

void write_packages(const fs::path& plugins) {
  fs::create_directories(plugins);
  for (const char* name : {"Alpha", "Beta", "Gamma"}) {
    rh::test::ZipWriter zip;
    zip.add("plugin.json", std::string(R"({"name":")") + name + R"(","version":2,"tvTypes":["Movie"]})",
            rh::test::ZipWriter::kDeflate);
    zip.write_to(plugins / (std::string(name) + ".rh3"));
  }
}

// A "java" that passes the version probe and, started as the engine, sleeps without listening.
fs::path write_silent_java(const fs::path& dir) {
  fs::create_directories(dir);
  std::ofstream(dir / "java") << "#!/bin/sh\n"
                              << "if [ \"$1\" = -version ]; then echo 'openjdk version \"17\"' >&2; exit 0; fi\n"
                              << "exec sleep 600\n";
  fs::permissions(dir / "java", fs::perms::owner_all);
  return dir;
}

double answer_ms(rh::extensions::EngineClient& engine) {
  const auto began = std::chrono::steady_clock::now();
  auto list = g->runtime.block_on(rh::catalogue::get_available_extensions(engine, *g->db, g->plugins, "own.example"));
  benchmark::DoNotOptimize(list);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
}

void run_case(benchmark::State& state, rh::extensions::EngineClient& engine) {
  for (auto _ : state) state.SetIterationTime(answer_ms(engine) / 1000.0);
}

void BM_NoEngineCanStart(benchmark::State& state) { run_case(state, *g->down); }
void BM_EngineStarting(benchmark::State& state) { run_case(state, *g->starting); }
void BM_EngineAnswersLate(benchmark::State& state) { run_case(state, *g->slow); }
BENCHMARK(BM_NoEngineCanStart)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineStarting)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineAnswersLate)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::string pattern = (fs::temp_directory_path() / "rh-bench-extension-list-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  Setup setup;
  g = &setup;
  setup.dir = pattern;
  setup.plugins = setup.dir / "plugins";
  write_packages(setup.plugins);
  setup.db = std::make_unique<rh::storage::Database>(rh::storage::Database::open(setup.dir / "reelharbour.db"));

  setup.down = std::make_shared<rh::extensions::EngineClient>(setup.runtime, rh::test::free_port(), setup.plugins,
                                                              rh::extensions::EngineSearchRoots{});
  rh::extensions::EngineSearchRoots roots;
  roots.build_engine_dir = fs::path(RH_BINARY_DIR) / "engine";
  roots.search_path = write_silent_java(setup.dir / "java").string();
  setup.starting =
      std::make_shared<rh::extensions::EngineClient>(setup.runtime, rh::test::free_port(), setup.plugins, roots);
  std::atomic<bool> start_ended{false};
  setup.runtime.spawn([](rh::extensions::EngineClient& e, std::atomic<bool>& ended) -> rh::Task<void> {
    co_await rh::extensions::ensure_running(e);
    ended = true;
  }(*setup.starting, start_ended));
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!setup.starting->child_watch()->child() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(20ms);
  }

  setup.slow_engine.route("/providers", [](rh::test::Exchange& ex) -> boost::asio::awaitable<void> {
    boost::asio::steady_timer timer(ex.executor(), 2s);
    co_await timer.async_wait(boost::asio::use_awaitable);
    co_await ex.reply(200, "[]");
  });
  setup.slow = std::make_shared<rh::extensions::EngineClient>(setup.runtime, setup.slow_engine.port(), setup.plugins,
                                                              rh::extensions::EngineSearchRoots{});

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  struct Case {
    const char* label;
    rh::extensions::EngineClient* engine;
  };
  for (const Case& c : {Case{"no engine can start", setup.down.get()}, Case{"engine starting", setup.starting.get()},
                        Case{"engine answers after 2 s", setup.slow.get()}}) {
    std::vector<double> times;
    for (int i = 0; i < 15; ++i) times.push_back(answer_ms(*c.engine));
    std::sort(times.begin(), times.end());
    std::printf("get_available_extensions, %s: median %.1f ms, slowest %.1f ms (goal: within 400 ms + listing) %s\n",
                c.label, times[times.size() / 2], times.back(), times.back() < 600.0 ? "MET" : "MISSED");
  }
  std::printf("The engine start was %s while the list answered\n",
              start_ended ? "over (not measured as starting)" : "still in progress");

  rh::extensions::stop_engine(*setup.starting);
  while (!start_ended && std::chrono::steady_clock::now() < until + 60s) std::this_thread::sleep_for(20ms);
  std::error_code ec;
  fs::remove_all(setup.dir, ec);
  return 0;
}
