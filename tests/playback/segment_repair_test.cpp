/*
 * Checks repair_transport_stream, which looks for the first offset with three 0x47 sync bytes
 * spaced 188 apart, as in MPEG transport stream packets. It reports how many leading bytes to skip
 * and whether the body is a transport stream. The cases cover the 4,096-offset search limit,
 * bodies too short to search, and the fallback when no run is found.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "playback/segment_repair.hpp"

namespace rh::playback {
namespace {

// n bytes of 0x00 with sync bytes placed at the given offsets.
std::string body_with_sync(std::size_t n, std::vector<std::size_t> syncs) {
  // Zero filler never equals the sync byte, so only the listed offsets can form a run.
  std::string body(n, '\0');
  for (auto at : syncs) body[at] = '\x47';
  return body;
}

// A run needs all three sync bytes; two alone are not enough.
std::vector<std::size_t> run_at(std::size_t s) { return {s, s + 188, s + 376}; }

TEST(SegmentRepair, FindsTheFirstSyncRunAndDropsTheHeaderBeforeIt) {
  struct Case {
    const char* name;
    std::string body;
    std::size_t skip;
    bool is_ts;
  };
  auto with_first = [](std::string body) {
    body[0] = '\x47';
    return body;
  };
  // With no run found, a body of at least 188 bytes that starts with a sync byte is still a stream
  // with skip 0. For example, 565 bytes allow offsets 0 to 188, so a run at 1 is found. Offsets 0
  // to 4095 are tried, so a run at 5000 falls back to the first byte.
  const std::vector<Case> cases = {
      {"run at 100 in 1000 bytes", body_with_sync(1000, run_at(100)), 100, true},
      {"run at 0", body_with_sync(1000, run_at(0)), 0, true},
      {"563 bytes starting with sync", with_first(body_with_sync(563, {})), 0, true},
      {"563 bytes, run present but not searched", body_with_sync(563, {}), 0, false},
      {"188 bytes starting with sync", with_first(body_with_sync(188, {})), 0, true},
      {"187 bytes starting with sync", with_first(body_with_sync(187, {})), 0, false},
      {"empty", std::string(), 0, false},
      {"564 bytes, run at 0", body_with_sync(564, run_at(0)), 0, true},
      {"565 bytes, run at 1", body_with_sync(565, run_at(1)), 1, true},
      {"run at 4095 is the last tried", body_with_sync(10'000, run_at(4095)), 4095, true},
      {"run at 4096 is not found", body_with_sync(10'000, run_at(4096)), 0, false},
      {"not found, first byte sync", with_first(body_with_sync(10'000, run_at(5000))), 0, true},
      {"two of three sync bytes is no run", body_with_sync(1000, {10, 198}), 0, false},
      {"PNG header then stream", "\x89PNG\r\n\x1a\n" + body_with_sync(1000, run_at(0)), 8, true},
  };
  for (const auto& c : cases) {
    const auto r = repair_transport_stream(c.body);
    EXPECT_EQ(r.skip, c.skip) << c.name;
    EXPECT_EQ(r.is_transport_stream, c.is_ts) << c.name;
  }
}

TEST(SegmentRepair, ShortBodiesNearTheSearchLimitStayInBounds) {
  // n - 376 offsets are tried for bodies shorter than 4,096 + 376 bytes; the last one tried
  // reads the final byte.
  for (std::size_t n : {564u, 565u, 700u, 4471u, 4472u}) {
    std::string body(n, '\0');
    // Traced: n = 564 gives last = 187, and its run ends at byte 563, the final byte. n = 4472
    // gives min(4096, 4096) - 1 = 4095, ending at 4471, again the final byte.
    const std::size_t last = std::min<std::size_t>(n - 376, 4096) - 1;
    for (auto at : run_at(last)) body[at] = '\x47';
    const auto r = repair_transport_stream(body);
    EXPECT_EQ(r.skip, last) << n;
    EXPECT_TRUE(r.is_transport_stream) << n;
  }
}

}  // namespace
}  // namespace rh::playback
