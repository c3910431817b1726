// Receiving a page at the size cap (8 MiB) in the pieces a transfer hands over (16 KiB), into a
// PageBody: with its length announced (one block) and without (the block doubles as the page
// comes). In a debug build the cost of copying the pieces shows most: nothing is inlined. A
// std::string received the same way is the yardstick for the copies alone: from the second
// round on, malloc hands it back its block of the round before, already resident, where each
// body takes fresh pages from the system.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "catalogue/page_body.hpp"
#include "catalogue/scraping_provider.hpp"

namespace {

constexpr std::size_t kPiece = std::size_t{16} << 10;

const std::string& page() {
  static const std::string text(rh::catalogue::kCategoryPageCap, 'x');
  return text;
}

void BM_PageBodyInPieces(benchmark::State& state) {
  const bool announced = state.range(0) != 0;
  const std::string_view text = page();
  for (auto _ : state) {
    rh::catalogue::PageBody body(rh::catalogue::kCategoryPageCap);
    if (announced) body.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); at += kPiece) body.append(text.substr(at, kPiece));
    benchmark::DoNotOptimize(body.text().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetLabel(announced ? "length announced" : "no length");
}
BENCHMARK(BM_PageBodyInPieces)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_StringInPieces(benchmark::State& state) {
  const std::string_view text = page();
  for (auto _ : state) {
    std::string body;
    body.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); at += kPiece) body.append(text.substr(at, kPiece));
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StringInPieces)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
