// Strict record reading and writing of a ~1 MB search reply: 500 listing items with all twelve
// fields set. Prints throughput as MB/s (and bytes_per_second).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace bench_json {

// Local copies of the listing record and its enumerations, shaped as the catalogue's.
enum class TvType { Movie, TvSeries, Anime, AnimeMovie, AsianDrama, Cartoon, Documentary, LiveStream, Torrent, NSFW, Other };
RH_JSON_ENUM(TvType, Other, Movie, TvSeries, Anime, AnimeMovie, AsianDrama, Cartoon, Documentary, LiveStream, Torrent, NSFW)

enum class DubStatus { Subbed, Dubbed, Both, None };
RH_JSON_ENUM(DubStatus, None, Subbed, Dubbed, Both)

struct SearchResponse {
  std::string name;
  std::string url;
  std::string api_name;
  TvType tv_type = TvType::Other;
  std::optional<std::string> poster_url;
  std::optional<std::int32_t> year;
  std::optional<double> score;
  std::optional<DubStatus> dub_status;
  std::optional<std::int32_t> latest_episode;
  std::optional<std::string> quality;
  std::optional<std::int32_t> season;
  std::optional<std::int32_t> episode;
};
// All twelve fields are listed, so reading and writing each touch every member set in make_items.
RH_JSON_RECORD(SearchResponse, name, url, api_name, tv_type, poster_url, year, score, dub_status, latest_episode,
               quality, season, episode)

std::vector<SearchResponse> make_items() {
  std::vector<SearchResponse> items;
  // The 820-byte filler appears in both url and poster_url, about 1.6 KB per item, so 500 items
  // come to roughly 1 MB of reply.
  const std::string filler(820, 'x');
  for (int i = 0; i < 500; ++i) {
    SearchResponse r;
    // Embedded quotes and a multi-byte UTF-8 sequence make the writer escape and the reader
    // unescape on every item.
    r.name = "Title number " + std::to_string(i) + " \xE2\x80\x94 \"the\" series";
    // The url holds JSON text as a string, so its many quotes must be escaped in the reply.
    r.url = "{\"mediaType\":null,\"poster\":\"https://img.example/" + std::to_string(i) +
            ".jpg\",\"url\":\"https://site.example/watch/" + std::to_string(i) + "?token=" + filler + "\"}";
    r.api_name = "Provider " + std::to_string(i % 7);
    // i % 11 and i % 4 (below) cycle through every enumerator of TvType and DubStatus, so every
    // enum name is written and read.
    r.tv_type = static_cast<TvType>(i % 11);
    r.poster_url = "https://img.example/posters/" + std::to_string(i) + "/large.jpg?sig=" + filler;
    r.year = 1990 + i % 35;
    r.score = 5.0 + (i % 50) / 10.0;
    r.dub_status = static_cast<DubStatus>(i % 4);
    // Since i stays below 500, this is just i.
    r.latest_episode = i % 1000;
    r.quality = "HD";
    r.season = 1 + i % 5;
    r.episode = 1 + i % 24;
    items.push_back(std::move(r));
  }
  return items;
}

// Built once on first use and shared, so both read benchmarks parse the same bytes, which are
// produced by the writer under test.
const std::string& reply() {
  static const std::string text = rh::json::to_string(make_items());
  return text;
}

void set_throughput(benchmark::State& state, std::size_t bytes) {
  // Bytes per reply times iterations; kIsRate divides by the elapsed time, so 1e6 bytes in 0.01 s
  // show as 100 MB/s.
  const auto total = static_cast<double>(state.iterations()) * static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
  state.counters["MB/s"] = benchmark::Counter(total / 1e6, benchmark::Counter::kIsRate);
  state.counters["reply_KB"] = static_cast<double>(bytes) / 1e3;
}

void BM_StrictRead(benchmark::State& state) {
  const std::string& text = reply();
  for (auto _ : state) {
    auto items = rh::json::parse<std::vector<SearchResponse>>(text);
    benchmark::DoNotOptimize(items.data());
  }
  set_throughput(state, text.size());
}
BENCHMARK(BM_StrictRead);

void BM_Write(benchmark::State& state) {
  // The items are built outside the timed loop, so only serialisation is measured.
  const auto items = make_items();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = rh::json::to_string(items);
    // Every iteration writes the same items, so the last length stands for all of them.
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  set_throughput(state, bytes);
}
BENCHMARK(BM_Write);

// For comparison: the same text as a free-form document.
void BM_LooseRead(benchmark::State& state) {
  const std::string& text = reply();
  for (auto _ : state) {
    auto value = rh::json::parse_loose(text);
    benchmark::DoNotOptimize(value.size());
  }
  set_throughput(state, text.size());
}
BENCHMARK(BM_LooseRead);

}  // namespace bench_json

// Supplies main, which runs the three registered benchmarks.
BENCHMARK_MAIN();
