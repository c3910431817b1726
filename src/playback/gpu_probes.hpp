#pragma once
// Two facts about the machine's GPU that steer the player, each found once per process and
// then kept:
//   uma_detected()                    the GPU shares its memory with the processor (integrated
//                                     GPU, APU, software renderer): the player then takes the
//                                     fast scaling set;
//   gpu_video_processing_supported()  the GPU's video processor takes the driver extensions for
//                                     GPU super resolution (reported in the diagnostics).
// Both are false whenever their probe cannot tell.

#include <functional>
#include <mutex>

namespace rh::playback {

// A boolean computed by `probe` on first use and never again. Readers arriving while the probe
// runs wait for its answer. Any thread.
class ProbedFlag {
 public:
  explicit ProbedFlag(std::function<bool()> probe) : probe_(std::move(probe)) {}
  bool get();

 private:
  std::function<bool()> probe_;
  std::once_flag once_;
  bool value_ = false;  // written once inside call_once, read after it
};

// The process-wide answers, probed on first use. Any thread.
bool uma_detected();
bool gpu_video_processing_supported();

// The probes behind them. Each answers afresh and never throws.
// Unified memory as the OpenGL renderer reports it (GLX on an X display, EGL without one, so
// X11 and Wayland sessions agree); false when it cannot tell.
bool detect_unified_memory();
// Always false here: mpv on Linux has no GPU video-processor scaling filter (the super
// resolution extensions are a Direct3D 11 video processor feature).
bool probe_gpu_video_processing();

}  // namespace rh::playback
