/*
 * Backs each of the two process-wide GPU answers with its own ProbedFlag held in a function-local
 * static, so the first caller runs that probe and every later caller reads the kept value.
 */
#include "playback/gpu_probes.hpp"

#include "platform/gl_renderer.hpp"

namespace rh::playback {

bool ProbedFlag::get() {
  std::call_once(once_, [this] {
    try {
      value_ = probe_();
    } catch (...) {
      value_ = false;  // a probe that fails in any way answers false
    }
  });
  return value_;
}

bool detect_unified_memory() {
  try {
    return platform::gl_renderer_unified_memory().value_or(false);
  } catch (...) {
    return false;
  }
}

bool probe_gpu_video_processing() { return false; }

bool uma_detected() {
  static ProbedFlag flag(&detect_unified_memory);
  return flag.get();
}

bool gpu_video_processing_supported() {
  static ProbedFlag flag(&probe_gpu_video_processing);
  return flag.get();
}

}  // namespace rh::playback
