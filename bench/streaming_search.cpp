// Streaming search over 20 providers of a loopback stand-in engine: 17 answer after latencies
// spread from 50 ms to 1.65 s, 3 never answer. Measured per round, from the call:
//   - the last healthy chunk, against the slowest healthy provider's latency
//     (goal: within 100 ms of it);
//   - "search://complete" (goal: never past 7.2 s; the hanging providers are cut at 7 s).

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue/provider_registry.hpp"
#include "catalogue/streaming_search.hpp"
#include "extensions/engine_client.hpp"
#include "extensions/plugin_manager.hpp"
// The tests' loopback HTTP server, compiled into this program (benchmarks do not link the
// test support library).
#include "support/http_test_server.cpp"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// 20 names in all; kHanging must match how many indices provider_latencies leaves without a
// latency.
constexpr int kProviders = 20;
constexpr int kHanging = 3;
constexpr int kRounds = 3;

// Latency of each provider; nullopt for the hanging ones.
std::map<std::string, std::optional<milliseconds>> provider_latencies() {
  std::map<std::string, std::optional<milliseconds>> out;
  int healthy = 0;
  for (int i = 0; i < kProviders; ++i) {
    const std::string name = "Provider " + std::to_string(i);
    if (i % 7 == 3) {
      out[name] = std::nullopt;  // providers 3, 10 and 17 hang
    } else {
      // The healthy counter, not the index, sets the latency, so the 17 healthy providers get 50,
      // 150, …, 1650 ms.
      out[name] = milliseconds(50 + 100 * healthy++);
    }
  }
  return out;
}

// Every healthy answer carries five items, which the per-round check multiplies by 17.
std::string items_of(const std::string& provider) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (int i = 0; i < 5; ++i) {
    items.push_back({{"name", provider + " title " + std::to_string(i)},
                     {"url", "https://site.example/" + provider + "/" + std::to_string(i)},
                     {"api_name", provider},
                     {"tv_type", "Movie"}});
  }
  return items.dump();
}

struct ChunkSeen {
  Clock::time_point at;
  std::string provider;
  std::size_t items = 0;
};

}  // namespace

int main() {
  const auto latencies = provider_latencies();
  rh::test::HttpTestServer server(4);
  server.route("/health", rh::test::respond(200, "ok"));
  server.route("/providers", rh::test::respond(200, "[]"));
  server.route("/search", [&latencies](rh::test::Exchange& ex) -> boost::asio::awaitable<void> {
    // Any provider name not in the map hangs as well, just like the three without a latency.
    const std::string provider = nlohmann::json::parse(ex.request().body).value("provider", "");
    const auto it = latencies.find(provider);
    if (it == latencies.end() || !it->second) {
      co_await ex.until_peer_closes();  // hangs until the searcher gives up
      co_return;
    }
    // The reply is held back by that provider's latency using a timer on the exchange's executor.
    boost::asio::steady_timer timer(ex.executor(), *it->second);
    co_await timer.async_wait(boost::asio::use_awaitable);
    rh::test::ServerHeaders headers{{"Content-Type", "application/json"}};
    co_await ex.reply(200, items_of(provider), std::move(headers));
  });

  rh::Runtime runtime;
  const auto plugins = std::filesystem::temp_directory_path() / "rh-bench-streaming-search";
  auto engine = std::make_shared<rh::extensions::EngineClient>(runtime, server.port(), plugins,
                                                               rh::extensions::EngineSearchRoots{});
  auto registry =
      rh::catalogue::create_provider_registry(engine, rh::extensions::create_plugin_manager(runtime, plugins));

  std::vector<std::string> names;
  milliseconds slowest{0};
  // Names follow map order, which is lexicographic ("Provider 10" before "Provider 2"). slowest
  // ends at 1650 ms.
  for (const auto& [name, latency] : latencies) {
    names.push_back(name);
    if (latency) slowest = std::max(slowest, *latency);
  }
  std::printf("%d providers (%d hanging), slowest healthy provider %lld ms\n", kProviders, kHanging,
              static_cast<long long>(slowest.count()));

  bool met = true;
  for (int round = 1; round <= kRounds; ++round) {
    // The records are shared_ptrs so copies of the sink share them. The lock serialises updates,
    // and any event other than a chunk is recorded as completion.
    auto seen = std::make_shared<std::vector<ChunkSeen>>();
    auto mutex = std::make_shared<std::mutex>();
    auto complete = std::make_shared<std::optional<Clock::time_point>>();
    rh::catalogue::SearchEventSink sink = [seen, mutex, complete](std::string_view event,
                                                                 const rh::json::Value& payload) {
      const auto now = Clock::now();
      std::lock_guard lock(*mutex);
      if (event == rh::catalogue::kSearchChunkEvent) {
        seen->push_back({now, payload["provider"].get<std::string>(), payload["items"].size()});
      } else {
        *complete = now;
      }
    };
    const auto started = Clock::now();
    const auto result = runtime.block_on(rh::catalogue::search_media_stream(registry, "moon", names, sink));
    const auto answered = Clock::now();

    // Starting at the call time means a round with no healthy chunk reports 0 ms.
    Clock::time_point last_healthy = started;
    std::size_t healthy_chunks = 0;
    for (const auto& chunk : *seen) {
      // Chunks with no items are skipped, so they never count as healthy or move the last-chunk
      // time.
      if (chunk.items == 0) continue;
      ++healthy_chunks;
      last_healthy = std::max(last_healthy, chunk.at);
    }
    const auto ms = [&](Clock::time_point t) {
      return std::chrono::duration<double, std::milli>(t - started).count();
    };
    const double last_chunk = ms(last_healthy);
    const double overhead = last_chunk - static_cast<double>(slowest.count());
    // -1 marks a round with no completion event, which then fails the complete_ms >= 0 check.
    const double complete_ms = complete->has_value() ? ms(**complete) : -1;
    // A round passes only with 17 healthy chunks, the last within 100 ms of 1650 ms, completion by
    // 7200 ms, and 17 × 5 = 85 bundled items.
    const bool ok = healthy_chunks == kProviders - kHanging && overhead <= 100.0 && complete_ms >= 0 &&
                    complete_ms <= 7200.0 && result.bundled.size() == (kProviders - kHanging) * 5u;
    met = met && ok;
    std::printf(
        "round %d: last healthy chunk %.1f ms (+%.1f ms over the slowest provider; goal <= 100), "
        "search://complete %.1f ms (goal <= 7200), answer %.1f ms, %zu healthy chunks, %zu items %s\n",
        round, last_chunk, overhead, complete_ms, ms(answered), healthy_chunks, result.bundled.size(),
        ok ? "ok" : "MISSED");
  }
  // Any missed round in any of the three makes the exit status 1.
  return met ? 0 : 1;
}
