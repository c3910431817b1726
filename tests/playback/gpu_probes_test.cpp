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
#include "platform/gl_renderer.hpp"

namespace rh::playback {
namespace {

// Eight readers call get while the probe is still sleeping, so most of them arrive before any
// answer exists; each must still read true, and the counter must show one run, not one per reader.
TEST(ProbedFlag, ConcurrentFirstReadersShareOneProbe) {
  std::atomic<int> runs{0};
  ProbedFlag flag([&runs] {
    ++runs;
    // The 50 ms sleep keeps the first run busy while the other threads arrive, so a flag that
    // probed once per first reader would show a count above 1.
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
  // The probe throws instead of answering: get must turn that into false, and the second get must
  // not run the probe again.
  ProbedFlag flag([&runs]() -> bool {
    ++runs;
    throw std::runtime_error("no device");
  });
  EXPECT_FALSE(flag.get());
  EXPECT_FALSE(flag.get());
  EXPECT_EQ(runs, 1);
}

// Without an X display (a Wayland session, or none) the renderer is asked through EGL, and a
// software renderer is never taken for a dedicated GPU.
TEST(GpuProbes, WithoutXTheRendererIsAskedThroughEgl) {
  const char* before = std::getenv("DISPLAY");
  // DISPLAY is kept as an optional copy because an unset variable and a set one are restored
  // differently at the end of the test.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  // A null entry unsets DISPLAY; the made-up name sets a display that cannot be opened, so neither
  // loop pass can reach an X server.
  for (const char* display : {static_cast<const char*>(nullptr), ":rh-no-such-display"}) {
    if (display) ::setenv("DISPLAY", display, 1);
    else ::unsetenv("DISPLAY");
    EXPECT_FALSE(platform::glx_unified_memory());
    const auto egl = platform::egl_renderer();
    // No EGL renderer, or one the classification cannot place (nullopt), counts as false here.
    const bool expected = egl && platform::unified_memory_of(*egl).value_or(false);
    EXPECT_EQ(detect_unified_memory(), expected);
    // The table below lists llvmpipe as unified, so a software renderer must never read as a
    // dedicated GPU.
    if (egl && egl->renderer.find("llvmpipe") != std::string::npos) {
      EXPECT_TRUE(detect_unified_memory());
    }
  }
  if (saved) ::setenv("DISPLAY", saved->c_str(), 1);
  else ::unsetenv("DISPLAY");
}

TEST(GpuProbes, RendererClassification) {
  struct Case {
    const char* renderer;
    const char* vendor;
    const char* driver;
    std::optional<bool> unified;
  };
  const std::vector<Case> cases = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa", "", true},
      {"softpipe", "Mesa", "swrast", true},
      {"", "", "kms_swrast", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "Intel", "iris", true},
      {"Mesa Intel(R) Arc(tm) A770 Graphics (DG2)", "Intel", "iris", false},
      {"AMD Radeon Graphics (renoir, LLVM 15.0.6, DRM 3.49, 6.1.0)", "AMD", "radeonsi", true},
      {"AMD Radeon RX 6800 XT (navi21, LLVM 15.0.6, DRM 3.49, 6.1.0)", "AMD", "radeonsi", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", "NVIDIA Corporation", "", false},
      {"NV136", "nouveau", "nouveau", false},
      {"Mali-G52 (Panfrost)", "Panfrost", "panfrost", true},
      {"V3D 4.2", "Broadcom", "v3d", true},
      {"virgl (Something)", "Mesa", "virtio_gpu", std::nullopt},
  };
  // The renderer and driver go into the failure message so a failing row can be found.
  for (const auto& c : cases)
    EXPECT_EQ(platform::unified_memory_of({c.renderer, c.vendor, c.driver}), c.unified) << c.renderer << c.driver;
}

TEST(GpuProbes, NoVideoProcessorExtensionsHere) {
  EXPECT_FALSE(probe_gpu_video_processing());
  EXPECT_FALSE(gpu_video_processing_supported());
  // Two calls must agree, since the answer is found once and then kept.
  EXPECT_EQ(gpu_video_processing_supported(), gpu_video_processing_supported());
}

}  // namespace
}  // namespace rh::playback
