// Inputs from the network that once cost far more than their size, each at two sizes ten times
// apart: unclosed nested elements, the shapes that nest HTML past the reader's bound and the
// deepest it takes, nested items in a category page and items that share or hold one another's
// text, pages parsed at once within the shared parse budget, an object of many keys for the
// loose JSON reader and one of keys built to share one hash, a package whose entries all point
// at one deflate stream, media playlists against long addresses, and hosts of many non-ASCII
// labels. After the runs it prints, for each input, how much longer the larger size took
// (goal: at most 15×).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include "catalogue/html_document.hpp"
#include "catalogue/html_parse_budget.hpp"
#include "catalogue/scraping_provider.hpp"
#include "core/json/value.hpp"
#include "core/json_colliding_keys.hpp"
#include "core/url.hpp"
#include "extensions/installed_packages.hpp"
#include "extensions/zip_test_support.hpp"
#include "downloads/hls_playlist.hpp"
#include "downloads/download_request.hpp"
#include "playback/playlist_links.hpp"
#include "playback/playlist_rewrite.hpp"
#include "playback/proxy_relay.hpp"
#include "playback/proxy_text.hpp"

// Bytes held through operator new now and at their peak (the benchmarks run on one thread).
std::atomic<std::size_t> heap_in_use{0};
std::atomic<std::size_t> heap_peak{0};

void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  const std::size_t now = heap_in_use.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  if (now > heap_peak.load()) heap_peak.store(now);
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  heap_in_use.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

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


// The HTML reader's bounds. Each shape at two sizes ten times apart; the counters give the
// memory the parse took and the text the items carry, over the page's size.
namespace html_bounds {

using rh::catalogue::HtmlDocument;
using rh::catalogue::HtmlError;

std::string shape(std::int64_t shape_id, std::int64_t bytes) {
  std::string unit;
  std::string head;
  switch (shape_id) {
    case 0:  // raw-text elements below an integration point
      head = "<svg><foreignObject>";
      unit = "<x><style></x></style>";
      break;
    case 1:  // list items and definitions in one another
      unit = "<li>a<dd>b";
      break;
    case 2:  // stray end tags after unclosed elements
      unit = "<div></x></y>";
      break;
    default:  // the deepest the reader takes, again and again
      unit = repeated("<div>", 1000) + "x" + repeated("</div>", 1000);
      break;
  }
  return head + repeated(unit, std::max<std::int64_t>(1, bytes / static_cast<std::int64_t>(unit.size())));
}

void BM_HtmlDepthShapes(benchmark::State& state) {
  const std::string page = shape(state.range(0), state.range(1));
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(HtmlDocument(page));
    } catch (const HtmlError&) {
    }
  }
  // The memory taken up to the end of the parse, or up to where it was stopped.
  rh::catalogue::HtmlParseArena arena(HtmlDocument::limits_for(page.size()));
  arena.parse(page);
  state.counters["parse_mem_x"] = static_cast<double>(arena.reserved()) / static_cast<double>(page.size());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}

// Items sharing text: 0, nested items sharing one title; 1, titles holding the next item;
// 2, an ordinary list of items.
void BM_HtmlItemText(benchmark::State& state) {
  const std::int64_t items = state.range(1);
  std::string page = "<body><ul data-results><li>";
  const std::string title(200, 't');
  for (std::int64_t done = 0; done < items; done += 500) {
    const std::int64_t n = std::min<std::int64_t>(500, items - done);
    switch (state.range(0)) {
      case 0:
        page += repeated("<article class=post>", n) + "<h2 class=entry-title>" + title + "</h2><a href=/x>x</a>" +
                repeated("</article>", n);
        break;
      case 1:
        page += repeated("<article class=post><a href=/x>x</a><h2 class=entry-title>" + title, n) +
                repeated("</h2></article>", n);
        break;
      default:
        page += repeated("<article class=post><h2 class=entry-title>" + title + "</h2><a href=/series-hindi/x/>x</a>"
                         "<figure><img src=/p.jpg></figure></article>", n);
        break;
    }
  }
  std::size_t carried = 0;
  for (auto _ : state) {
    try {
      const auto list = rh::catalogue::read_category_page(page);
      carried = 0;
      for (const auto& r : list) carried += r.name.size() + r.url.size() + r.poster_url.value_or("").size();
    } catch (const HtmlError&) {
    }
  }
  state.counters["items_text_x"] = static_cast<double>(carried) / static_cast<double>(page.size());
  state.counters["parse_mem_x"] = static_cast<double>(HtmlDocument(page).memory()) / static_cast<double>(page.size());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}

// N pages parsed at once on threads of their own, as scrapes on the blocking pool do, within
// the program's shared parse budget: 0, ordinary category pages of 256 KiB (each parse's grant
// a small share: they run side by side); 1, dense pages of 2 MiB ("<a>x": about 115 bytes of
// tree a byte, so three grants at a time). The counter gives the most the parses held at once.
void BM_HtmlPagesAtOnce(benchmark::State& state) {
  std::string page;
  if (state.range(0) == 0) {
    page = "<!doctype html><body><ul data-results>";
    for (int i = 0; page.size() < (std::size_t{256} << 10); ++i)
      page += "<li><article class=post><h2 class=entry-title>Title " + std::to_string(i) +
              "</h2><a href=/series-hindi/x/>go</a><figure><img src=/p.jpg></figure><span class=year>2020</span>"
              "<div class=summary><p>Some words of summary, <b>bold</b> and <i>not</i>.</p></div></article></li>";
    page += "</ul></body>";
  } else {
    page = repeated("<a>x", (std::int64_t{2} << 20) / 4);
  }
  auto& budget = rh::catalogue::HtmlParseBudget::shared();
  for (auto _ : state) {
    std::vector<std::thread> parses;
    for (std::int64_t i = 0; i < state.range(1); ++i)
      parses.emplace_back([&page] { benchmark::DoNotOptimize(HtmlDocument(page).memory()); });
    for (auto& t : parses) t.join();
  }
  state.counters["peak_held_MiB"] = static_cast<double>(budget.peak_held() >> 20);
  state.counters["budget_MiB"] = static_cast<double>(budget.capacity() >> 20);
  state.SetBytesProcessed(state.iterations() * state.range(1) * static_cast<std::int64_t>(page.size()));
}

BENCHMARK(BM_HtmlDepthShapes)
    ->ArgsProduct({{0, 1, 2, 3}, {800'000, 8'000'000}})
    ->ArgNames({"shape", "bytes"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlItemText)
    ->ArgsProduct({{0, 1, 2}, {1'000, 10'000}})
    ->ArgNames({"shape", "items"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlPagesAtOnce)
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->ArgNames({"kind", "pages"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace html_bounds

// Playlists whose address multiplies: every segment line is resolved against the playlist's
// address, which a master playlist chooses. The download keeps the playlist's text and resolves
// one segment at a time; the proxy measures its rewrite and then sends it a piece at a time.
// Each run also prints the peak memory that one pass takes beyond the input, over the input's
// size ("peak_x_input"), counted by the operator new below.

// The peak of the bytes that `work` holds at once through operator new, beyond what it held
// when it began, printed as counters.
void report_peak(benchmark::State& state, std::size_t input_bytes, const std::function<void()>& work) {
  const std::size_t before = heap_in_use.load();
  heap_peak.store(before);
  work();
  const double above = static_cast<double>(heap_peak.load() - before);
  state.counters["input_KiB"] = static_cast<double>(input_bytes) / 1024.0;
  state.counters["peak_KiB"] = above / 1024.0;
  state.counters["peak_x_input"] = above / static_cast<double>(input_bytes);
}

// An address as long as a download takes, and N short segment lines.
const std::string kLongPlaylistAddress =
    "http://cdn.example/" + std::string(rh::downloads::kMaxAddressBytes - 64, 'p') + "/index.m3u8";

std::string short_segment_lines(std::int64_t n) {
  std::string text = "#EXTM3U\n";
  for (std::int64_t i = 0; i < n; ++i) {
    // Appended piece by piece: g++ 12 draws a false -Wrestrict from the concatenation.
    text += 's';
    text += std::to_string(i % 1000);
    text += ".ts\n";
  }
  return text;
}

// What a download does with a media playlist: its segments counted, then each resolved (and
// serialised for the client) as it is fetched.
void walk_segments(const std::string& text) {
  rh::downloads::MediaSegments segments(text, kLongPlaylistAddress);
  std::size_t bytes = 0;
  while (auto line = segments.next_line()) bytes += rh::downloads::fetchable_address(segments.address(*line)).size();
  benchmark::DoNotOptimize(bytes);
}

void BM_HlsSegmentsLongAddress(benchmark::State& state) {
  const std::string text = short_segment_lines(state.range(0));
  for (auto _ : state) walk_segments(text);
  report_peak(state, text.size() + kLongPlaylistAddress.size(), [&] { walk_segments(text); });
}

// What the proxy does with a playlist: its rewrite measured, holding its first bytes, then the
// rest (of a long one) produced in pieces.
void proxy_rewrite(benchmark::State& state, const std::string& address, const std::string& text) {
  auto rewrite_text = [&address](const std::string& body) {
    // As the relay does: the body decoded to text, the rewrite measured, then sent.
    const std::string text = rh::playback::decode_body_text(body, "");
    const rh::playback::PlaylistLinks links(rh::url::parse(address), 45000, std::string(R"({"Referer":"https://site.example/"})"),
                                            "0123456789abcdef0123456789abcdef");
    const rh::playback::AppendLink append = [&links](std::string& out, std::string_view ref) { links.append(out, ref); };
    auto measured = rh::playback::measure_rewrite(text, append, rh::playback::kMaxRewrittenPlaylistBytes,
                                                  rh::playback::kHeldRewriteBytes);
    if (!measured) return;  // refused before anything is sent
    std::uint64_t sent = measured->held.size();
    std::string piece;
    while (measured->rest && measured->rest->next(piece, 1024 * 1024)) {
      sent += piece.size();
      piece.clear();
    }
    benchmark::DoNotOptimize(sent);
  };
  for (auto _ : state) rewrite_text(text);
  report_peak(state, text.size() + address.size(), [&] { rewrite_text(text); });
}

// N short lines against the longest address.
void BM_ProxyRewriteLongAddress(benchmark::State& state) {
  proxy_rewrite(state, kLongPlaylistAddress, short_segment_lines(state.range(0)));
}

// N KiB of the shortest lines against an ordinary address: both sizes would rewrite past the
// limit (each line becomes about 200 bytes), so the measuring stops there and the playlist is
// refused; the time is bounded by the limit, not by the input.
void BM_ProxyRewriteShortLines(benchmark::State& state) {
  std::string text;
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 10;
  text.reserve(size);
  while (text.size() + 2 <= size) text += "s\n";
  proxy_rewrite(state, "https://cdn.example.com/hls/show/season-1/episode-7/720p/index.m3u8?token=abcdef", text);
}

BENCHMARK(BM_HlsSegmentsLongAddress)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProxyRewriteLongAddress)->Arg(200)->Arg(2'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProxyRewriteShortLines)->Arg(1'638)->Arg(16'384)->Unit(benchmark::kMillisecond);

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
      const std::size_t slash = name.rfind('/');  // the size is the last argument
      times_[name.substr(0, slash)].push_back(run.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintGrowth() const {
    std::printf("\nTime of the larger size over the smaller (goal: at most 15x):\n");
    for (const auto& [name, times] : times_) {
      if (times.size() != 2 || times[0] <= 0) continue;
      const double growth = times[1] / times[0];
      std::printf("  %-36s %7.2fx  %s\n", name.c_str(), growth, growth <= 15.0 ? "ok" : "TOO MUCH");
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
