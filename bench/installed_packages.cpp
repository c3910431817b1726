// Listing 200 installed packages: the first listing (every package opened, its central
// directory, manifest and, for half of them, icon read) against a repeated one (records reused
// while the files are unchanged). Goal: the repeated listing takes at most a tenth of the first.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "extensions/installed_packages.hpp"
// The test fixtures' ZIP writer, compiled into this program (benchmarks do not link the test
// support library).
#include "support/zip_writer.cpp"

namespace {

using rh::extensions::InstalledPackagesCache;
using rh::test::ZipWriter;

constexpr int kPackages = 200;

std::filesystem::path g_dir;

// Packages shaped like real ones: a deflated manifest, a few dozen class files and, for half of
// them, an icon entry instead of a manifest icon URL.
void make_packages(const std::filesystem::path& dir) {
  std::mt19937 rng(5);
  std::string icon(6000, '\0');
  for (char& c : icon) c = static_cast<char>(rng());
  for (int i = 0; i < kPackages; ++i) {
    ZipWriter zip;
    const std::string name = "Provider " + std::to_string(i);
    std::string manifest = R"({"name":")" + name + R"(","version":)" + std::to_string(i % 9 + 1) +
                           R"(,"apiVersion":1,"tvTypes":["Movie","TvSeries","Anime"],"language":"en",)"
                           R"("description":"A provider for the benchmark, with a description of some length.")";
    if (i % 2 == 0) manifest += R"(,"iconUrl":"https://example.invalid/icon.png")";
    manifest += "}";
    for (int c = 0; c < 30; ++c) {
      std::string code(2000, 'k');
      for (std::size_t b = 0; b < code.size(); b += 7) code[b] = static_cast<char>(rng());
      zip.add("com/example/p" + std::to_string(i) + "/Class" + std::to_string(c) + ".class", code,
              ZipWriter::kDeflate);
    }
    zip.add("plugin.json", manifest, ZipWriter::kDeflate);
    if (i % 2 == 1) zip.add("res/icon.png", icon, ZipWriter::kStored);
    zip.write_to(dir / ("Provider_" + std::to_string(i) + ".rh3"));
  }
}

void BM_FirstListing(benchmark::State& state) {
  for (auto _ : state) {
    InstalledPackagesCache cache;
    benchmark::DoNotOptimize(cache.list(g_dir));
  }
}
BENCHMARK(BM_FirstListing)->Unit(benchmark::kMillisecond);

void BM_RepeatedListing(benchmark::State& state) {
  InstalledPackagesCache cache;
  const auto first = cache.list(g_dir);
  for (auto _ : state) {
    auto again = cache.list(g_dir);
    if (again != first) state.SkipWithError("the repeated listing differs from the first");
    benchmark::DoNotOptimize(again);
  }
}
BENCHMARK(BM_RepeatedListing)->Unit(benchmark::kMillisecond);

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Timing {
  double wall_ms;
  double cpu_ms;
};

// Medians of wall-clock and CPU time (the CPU time is steadier on a busy machine).
template <class F>
Timing median_ms(int runs, F&& f) {
  std::vector<double> wall;
  std::vector<double> cpu;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_ms();
    f();
    cpu.push_back(thread_cpu_ms() - cpu_start);
    wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  std::string pattern = (std::filesystem::temp_directory_path() / "rh-bench-packages-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  g_dir = pattern;
  make_packages(g_dir);
  // Files changed within the cache's settle time are not kept; installed packages are older.
  std::this_thread::sleep_for(InstalledPackagesCache::kDefaultSettleTime + std::chrono::milliseconds(100));

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const Timing first = median_ms(9, [] { InstalledPackagesCache().list(g_dir); });
  InstalledPackagesCache warm;
  warm.list(g_dir);
  const Timing repeated = median_ms(51, [&] { warm.list(g_dir); });
  for (const auto& [label, a, b] : {std::tuple{"wall-clock", first.wall_ms, repeated.wall_ms},
                                    std::tuple{"CPU", first.cpu_ms, repeated.cpu_ms}}) {
    std::printf("Listing %d installed packages (%s): first call %.2f ms, repeated call %.3f ms, ratio %.3f "
                "(goal: at most 0.100) %s\n",
                kPackages, label, a, b, b / a, b <= a / 10 ? "MET" : "MISSED");
  }

  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
  return 0;
}
