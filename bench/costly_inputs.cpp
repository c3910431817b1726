// Inputs from the network that once cost far more than their size, each at two sizes ten times
// apart: unclosed nested elements and nested items in a category page, an object of many keys
// for the loose JSON reader, and a package whose entries all point at one deflate stream. After
// the runs it prints, for each input, how much longer the larger size took (goal: at most 15×).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <malloc.h>

#include "catalogue/html_document.hpp"
#include "catalogue/scraping_provider.hpp"
#include "core/json/value.hpp"
#include "core/json_colliding_keys.hpp"
#include "core/url.hpp"
#include "extensions/installed_packages.hpp"
#include "extensions/zip_test_support.hpp"

namespace {

std::string repeated(const std::string& unit, std::int64_t n) {
  std::string out;
  out.reserve(unit.size() * static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) out += unit;
  return out;
}

// N unclosed <div>s before one item.
void BM_UnclosedDivs(benchmark::State& state) {
  const std::string page = repeated("<div>", state.range(0)) +
                           "<article class=post><h2 class=entry-title>T</h2><a href=/x>x</a></article>";
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(rh::catalogue::read_category_page(page));
    } catch (const rh::catalogue::HtmlError&) {
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}

// N items, each nested in the one before, in runs as deep as the page reader takes (1,000).
void BM_NestedItems(benchmark::State& state) {
  std::string page = "<!doctype html><body><ul data-results><li>";
  const std::int64_t run = 1000;
  for (std::int64_t done = 0; done < state.range(0); done += run) {
    const std::int64_t n = std::min(run, state.range(0) - done);
    for (std::int64_t i = 0; i < n; ++i)
      page += "<article><h2 class=entry-title>T" + std::to_string(done + i) +
              "</h2><a href=/series-hindi/x/>go</a><figure><img src=/p.jpg></figure>";
    page += repeated("</article>", n);
  }
  page += "</li></ul></body>";
  for (auto _ : state) {
    const auto items = rh::catalogue::read_category_page(page);
    if (items.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("wrong item count");
    benchmark::DoNotOptimize(items);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}

// One object of N keys.
void BM_JsonManyKeys(benchmark::State& state) {
  std::string text = "{";
  for (std::int64_t i = 0; i < state.range(0); ++i) text += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text.back() = '}';
  for (auto _ : state) benchmark::DoNotOptimize(rh::json::parse_loose(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// A package of N manifest entries that all point at one stream inflating to 16 MiB.
void BM_SharedStreamPackage(benchmark::State& state) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("rh-bench-shared-" + std::to_string(state.range(0)) + ".rh3");
  const std::string manifest = R"({"name":"Bomb","pad":")" + std::string((std::size_t{16} << 20) - 64, ' ') + "\"}";
  rh::extensions::test::write_file(path, rh::extensions::test::shared_stream_zip(static_cast<std::size_t>(state.range(0)), manifest));
  for (auto _ : state) benchmark::DoNotOptimize(rh::extensions::read_installed_package(path, std::nullopt));
  std::filesystem::remove(path);
}

BENCHMARK(BM_UnclosedDivs)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedItems)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonManyKeys)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedStreamPackage)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// ---- Object keys built to share one hash, and hosts of many non-ASCII labels.

// A line of /proc/self/status ("VmRSS", "VmHWM") in bytes.
std::size_t status_bytes(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::stoul(line.substr(name.size() + 1)) * 1024;
  }
  return 0;
}

// The peak memory one call of `work` adds, over the size of its input. Freed heap is handed
// back first and the peak reset, so the call's own allocations show.
template <class Work>
double peak_memory_over_input(Work work, std::size_t input_size) {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::size_t before = status_bytes("VmRSS");
  work();
  const std::size_t peak = status_bytes("VmHWM");
  return static_cast<double>(peak > before ? peak - before : 0) / static_cast<double>(input_size);
}

// One object of N keys that all share one value of the standard library's string hash.
void BM_JsonCollidingKeys(benchmark::State& state) {
  std::string text = "{";
  for (const auto& key : rh::json::test::keys_sharing_one_std_hash(static_cast<std::size_t>(state.range(0))))
    text += "\"" + key + "\":0,";
  text.back() = '}';
  for (auto _ : state) benchmark::DoNotOptimize(rh::json::parse_loose(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["peak_mem_per_input_byte"] =
      peak_memory_over_input([&] { benchmark::DoNotOptimize(rh::json::parse_loose(text)); }, text.size());
}

// A URL whose host is N labels of "ü".
void BM_UrlManyNonAsciiLabels(benchmark::State& state) {
  const std::string text = "https://" + repeated("\u00FC.", state.range(0)) + "example/";
  for (auto _ : state) benchmark::DoNotOptimize(rh::url::parse(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["peak_mem_per_input_byte"] =
      peak_memory_over_input([&] { benchmark::DoNotOptimize(rh::url::parse(text)); }, text.size());
}

BENCHMARK(BM_JsonCollidingKeys)->Arg(6'400)->Arg(64'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UrlManyNonAsciiLabels)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration to compare the two sizes of each input.
class GrowthReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      const std::size_t slash = name.find('/');
      times_[name.substr(0, slash)].push_back(run.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintGrowth() const {
    std::printf("\nTime of the larger size over the smaller (goal: at most 15x):\n");
    for (const auto& [name, times] : times_) {
      if (times.size() != 2 || times[0] <= 0) continue;
      const double growth = times[1] / times[0];
      std::printf("  %-24s %7.2fx  %s\n", name.c_str(), growth, growth <= 15.0 ? "ok" : "TOO MUCH");
    }
  }

 private:
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  GrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintGrowth();
  benchmark::Shutdown();
  return 0;
}
