// Loopback throughput of the HTTP client against the curl command-line tool: 1000 GETs of a
// 64 KiB body, 50 at a time, from one in-process Beast server. Prints the median of several
// rounds for each and the ratio (ours / curl; below 1 means ours is faster).

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "core/http_client.hpp"
#include "support/http_test_server.hpp"

// Declared here so that posix_spawnp hands curl this process's own environment, proxy variables
// included.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// Both clients fetch the same kRequests URLs with at most kParallel in flight, so each round moves
// 1000 × 64 KiB = 64000 KiB of body.
constexpr int kRequests = 1000;
constexpr int kParallel = 50;
constexpr std::size_t kBodySize = 64 * 1024;
constexpr int kRounds = 5;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's samples in their order; with kRounds = 5 the index
// 5 / 2 = 2 is the middle sample.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// kParallel workers, each taking the next URL until none are left.
double run_ours(rh::Runtime& rt, rh::http::Client& client, const std::vector<std::string>& urls) {
  // Each worker claims the next index with a fetch-and-increment, so every URL is sent once across
  // all workers; both counters are fresh for each call.
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> bad{0};
  auto worker = [&]() -> rh::Task<void> {
    // The index is claimed and compared in one step, so a worker stops as soon as a claim passes
    // the end.
    for (std::size_t i; (i = next++) < urls.size();) {
      auto r = co_await client.send(rh::http::Request(urls[i]));
      if (r.status != 200 || r.body.size() != kBodySize) ++bad;
    }
  };
  auto start = Clock::now();
  std::vector<std::future<void>> workers;
  // use_future gives a std::future for each coroutine, so this thread can wait for all of them; an
  // exception in a worker comes back from get().
  for (int w = 0; w < kParallel; ++w) workers.push_back(boost::asio::co_spawn(rt.io(), worker(), boost::asio::use_future));
  for (auto& w : workers) w.get();
  // The clock covers the spawning and the waiting, as the curl timing covers process start-up.
  double took = seconds_since(start);
  if (bad) std::fprintf(stderr, "ours: %zu bad responses\n", bad.load());
  return took;
}

// curl --parallel with a generated config file; no shell.
double run_curl(const std::filesystem::path& config) {
  // The proxy exclusion "*" keeps loopback requests direct whatever the environment says; curl
  // reads the URL and output pairs from the config file.
  std::vector<std::string> args = {"curl", "--no-progress-meter", "--noproxy", "*", "--parallel",
                                   "--parallel-immediate", "--parallel-max", std::to_string(kParallel),
                                   "--config", config.string()};
  std::vector<char*> argv;
  // The strings in args must outlive the spawn, since argv points into them.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "curl could not be started\n");
    std::exit(1);
  }
  int status = 0;
  // Blocks until curl exits, so the time includes its start and shutdown.
  waitpid(pid, &status, 0);
  double took = seconds_since(start);
  // A failed run is only reported; its time is still returned and counted in the median.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "curl failed (status %d)\n", status);
  return took;
}

}  // namespace

int main() {
  rh::test::HttpTestServer server(4);
  // The body length matches the kBodySize check in run_ours, so any short or failed response is
  // counted as bad.
  server.route("/body", rh::test::respond(200, std::string(kBodySize, 'x')));

  std::vector<std::string> urls;
  // The query number makes each of the kRequests URLs distinct.
  for (int i = 0; i < kRequests; ++i) urls.push_back(server.url("/body?i=" + std::to_string(i)));

  // The process id in the name keeps runs that overlap apart.
  auto dir = std::filesystem::temp_directory_path() / ("bench_http_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto config = dir / "urls.conf";
  {
    // The stream closes at the end of this block, so the file is complete before curl reads it;
    // each url line has its own output line, so bodies are discarded instead of printed.
    std::ofstream out(config);
    for (const auto& u : urls) out << "url = \"" << u << "\"\noutput = \"/dev/null\"\n";
  }

  rh::Runtime rt;
  auto client = rh::http::Client::create(rt);
  std::vector<double> ours, curl;
  // Warm-up results are dropped and never reach the medians.
  run_ours(rt, *client, urls);  // warm-up: connections, caches
  run_curl(config);
  // The two clients alternate within each round, so slow spells on the machine fall on both.
  for (int r = 0; r < kRounds; ++r) {
    ours.push_back(run_ours(rt, *client, urls));
    curl.push_back(run_curl(config));
  }
  std::filesystem::remove_all(dir);

  double a = median(ours), b = median(curl);
  std::printf("%d GETs of %zu KiB, %d at a time, median of %d rounds\n", kRequests, kBodySize / 1024, kParallel, kRounds);
  std::printf("  rh::http::Client : %8.1f ms\n", a * 1000);
  std::printf("  curl --parallel  : %8.1f ms\n", b * 1000);
  std::printf("  ratio ours/curl  : %8.2f\n", a / b);
  return 0;
}
