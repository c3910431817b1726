// get_home_catalog with ten providers each answering its main page in 300 ms, against the same
// with one provider. The engine is a loopback stand-in speaking the engine's HTTP API: a
// main-page request without a provider is answered as the engine does, with every provider's
// shelves computed at the same time (300 ms), a named one after 300 ms. Prints the medians and
// their ratio (goal: ten providers within 1.3x of one). The gathering pass ("random"), which asks
// the providers one after another, is timed for reference.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/home_shelves.hpp"
#include "catalogue/provider_registry.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "extensions/engine_client.hpp"
#include "extensions/plugin_manager.hpp"
#include "storage/database.hpp"
#include "storage/watch_history.hpp"
// The test fixtures' loopback server and ZIP writer, compiled into this program.
#include "support/http_test_server.cpp"
#include "support/zip_writer.cpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using rh::catalogue::HomePageList;
using rh::catalogue::SearchResponse;

// Every /main_page answer waits this long once, whether it returns one provider's shelf or all of
// them.
constexpr auto kProviderDelay = 300ms;

// Builds one horizontal shelf of 20 entries whose names and URLs are derived from the provider
// name, and returns it as JSON text. The /main_page handler joins these into its reply.
std::string shelf_of(const std::string& provider) {
  HomePageList shelf;
  shelf.name = provider + " Latest";
  shelf.is_horizontal = true;
  for (int i = 0; i < 20; ++i) {
    SearchResponse r;
    r.name = provider + " title " + std::to_string(i);
    r.url = "https://site.test/" + provider + "/" + std::to_string(i);
    r.api_name = provider;
    r.poster_url = "https://img.test/" + std::to_string(i) + ".jpg";
    shelf.list.push_back(r);
  }
  // The shelf goes through the same to_value and dump serialisation as the real type, so the
  // client parses it as a real HomePageList.
  return rh::json::dump(rh::json::to_value(shelf));
}

// The stand-in engine for `count` providers.
struct StandInEngine {
  // Fills names with "Provider 0" up to "Provider count-1" and builds the /providers JSON array.
  // The condition puts a comma before every entry except the first, so count 2 gives two objects
  // joined by one comma.
  explicit StandInEngine(int count) {
    std::string providers = "[";
    for (int i = 0; i < count; ++i) {
      names.push_back("Provider " + std::to_string(i));
      providers += std::string(i ? "," : "") + R"({"name":")" + names.back() +
                   R"(","main_url":"https://site.test","supported_types":["Movie"],"has_main_page":true,"lang":"en"})";
    }
    providers += "]";
    server.route("/health", rh::test::respond(200, "ok"));
    server.route("/providers", rh::test::respond(200, providers));
    // The handler captures this and reads names. server is declared after names, so it is
    // destroyed first, and no handler outlives the names it reads.
    server.route("/main_page", [this](rh::test::Exchange& ex) -> boost::asio::awaitable<void> {
      const auto body = rh::json::parse_loose(ex.request().body);
      std::string reply = "[";
      // A body with a "provider" key gets only that provider's shelf; any other body gets every
      // provider's shelf in one array.
      if (body.contains("provider")) {
        reply += shelf_of(body["provider"].get<std::string>());
      } else {
        for (std::size_t i = 0; i < names.size(); ++i) reply += (i ? "," : "") + shelf_of(names[i]);
      }
      reply += "]";
      // The reply is built first and delayed by a single timer. Ten shelves therefore cost one 300
      // ms wait, not ten.
      boost::asio::steady_timer timer(ex.executor(), kProviderDelay);  // every provider at once
      co_await timer.async_wait(boost::asio::use_awaitable);
      rh::test::ServerHeaders headers{{"Content-Type", "application/json"}};  // (g++ 12: no braced lists in co_await)
      co_await ex.reply(200, reply, std::move(headers));
    });
  }
  std::vector<std::string> names;
  rh::test::HttpTestServer server{4};
};

struct Setup {
  Setup() {
    // mkdtemp replaces the XXXXXX in this local array in place, and the resulting path is copied
    // into dir.
    char pattern[] = "/tmp/rh-bench-home-XXXXXX";
    dir = ::mkdtemp(pattern);
    fs::create_directories(dir / "plugins");
    rh::test::ZipWriter zip;
    zip.add("plugin.json", R"({"name":"Provider 0","version":1})");
    zip.write_to(dir / "plugins" / "provider.rh3");
    db = std::make_unique<rh::storage::Database>(rh::storage::Database::open(dir / "reelharbour.db"));
    // Saves 20 history items for Provider 0. Each is 60 000 ms into a 1 200 000 ms item, with
    // distinct last_watched_at values from 0 to 19.
    for (int i = 0; i < 20; ++i) {
      rh::storage::WatchHistoryItem item;
      item.media_id = "m" + std::to_string(i);
      item.provider_id = "Provider 0";
      item.title = "Title " + std::to_string(i);
      item.position_ms = 60000;
      item.duration_ms = 1'200'000;
      item.last_watched_at = i;
      rh::storage::save_watch_progress(*db, item);
    }
  }
  ~Setup() {
    std::error_code ec;
    // The error_code overload keeps cleanup from throwing out of the destructor.
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  std::unique_ptr<rh::storage::Database> db;
};

Setup* g_setup = nullptr;
// Only the one-provider and ten-provider runs record here; the gathering pass passes nullptr.
std::vector<double> g_single_ms, g_ten_ms;

void run_catalog(benchmark::State& state, int providers, std::optional<std::string> provider,
                 std::vector<double>* record) {
  StandInEngine engine(providers);
  rh::Runtime rt(0, 2);
  auto client = std::make_shared<rh::extensions::EngineClient>(rt, engine.server.port(), g_setup->dir / "plugins");
  auto plugins = std::make_shared<const rh::extensions::PluginManager>(
      rh::extensions::PluginManager{g_setup->dir / "plugins", nullptr});
  auto registry = rh::catalogue::create_provider_registry(client, plugins);
  std::size_t shelves = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto result = rt.block_on(rh::catalogue::get_home_catalog(*registry, *g_setup->db, provider, 1));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.SetIterationTime(ms / 1000);
    if (record) record->push_back(ms);
    // The shelves counter reports the size of the last iteration's result.
    shelves = result.size();
  }
  state.counters["shelves"] = static_cast<double>(shelves);
}

void BM_HomeCatalog_OneProvider(benchmark::State& state) { run_catalog(state, 1, std::nullopt, &g_single_ms); }
void BM_HomeCatalog_TenProviders(benchmark::State& state) { run_catalog(state, 10, std::nullopt, &g_ten_ms); }
void BM_HomeCatalog_TenProvidersGatheringPass(benchmark::State& state) {
  run_catalog(state, 10, std::string("random"), nullptr);
}

BENCHMARK(BM_HomeCatalog_OneProvider)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_HomeCatalog_TenProviders)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
// The gathering pass runs only three iterations.
BENCHMARK(BM_HomeCatalog_TenProvidersGatheringPass)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Sorts a copy and takes index size/2: the middle value for 10 samples is the sixth smallest, and
// an empty vector gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  Setup setup;
  g_setup = &setup;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // For example, medians of 310 ms and 340 ms give a ratio of 1.10x.
  const double one = median(g_single_ms), ten = median(g_ten_ms);
  // When a filter skipped either benchmark, its median is 0 and no summary line is printed.
  if (one > 0 && ten > 0)
    std::printf("get_home_catalog median: one provider %.1f ms, ten providers %.1f ms, ratio %.2fx (goal <= 1.3x)\n",
                one, ten, ten / one);
  return 0;
}
