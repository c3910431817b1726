// The GPU findings: each probe runs once per process, however many threads ask at once, and a
// probe that cannot tell answers false.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

#include "playback/gpu_probes.hpp"

namespace rh::playback {
namespace {

TEST(ProbedFlag, ConcurrentFirstReadersShareOneProbe) {
  std::atomic<int> runs{0};
  ProbedFlag flag([&runs] {
    ++runs;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return true;
  });
  std::atomic<int> answered_true{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i) readers.emplace_back([&] { answered_true += flag.get() ? 1 : 0; });
  for (auto& r : readers) r.join();
  EXPECT_EQ(answered_true, 8);
  EXPECT_TRUE(flag.get());
  EXPECT_EQ(runs, 1);
}

TEST(ProbedFlag, AFailingProbeAnswersFalseOnce) {
  int runs = 0;
  ProbedFlag flag([&runs]() -> bool {
    ++runs;
    throw std::runtime_error("no device");
  });
  EXPECT_FALSE(flag.get());
  EXPECT_FALSE(flag.get());
  EXPECT_EQ(runs, 1);
}

TEST(GpuProbes, WithoutADisplayNothingIsShared) {
  const char* before = std::getenv("DISPLAY");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::unsetenv("DISPLAY");
  EXPECT_FALSE(detect_unified_memory());
  ::setenv("DISPLAY", ":rh-no-such-display", 1);
  EXPECT_FALSE(detect_unified_memory());
  if (saved) ::setenv("DISPLAY", saved->c_str(), 1);
  else ::unsetenv("DISPLAY");
}

TEST(GpuProbes, NoVideoProcessorExtensionsHere) {
  EXPECT_FALSE(probe_gpu_video_processing());
  EXPECT_FALSE(gpu_video_processing_supported());
  EXPECT_EQ(gpu_video_processing_supported(), gpu_video_processing_supported());
}

}  // namespace
}  // namespace rh::playback
