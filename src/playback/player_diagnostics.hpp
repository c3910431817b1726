#pragma once
// A snapshot of what the player is doing and of the machine: sent with "player://error" and
// answered by player_get_diagnostics.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace rh::playback {

struct PlayerState;

struct PlayerDiagnostics {
  std::optional<std::string> codec;          // "video-codec"
  std::optional<std::string> codec_profile;  // "video-format"
  std::optional<std::string> pixel_format;   // "video-format" again
  std::optional<std::int64_t> width;         // "width"
  std::optional<std::int64_t> height;        // "height"
  std::optional<double> fps;                 // "container-fps"
  std::optional<std::string> hwdec_configured;  // "hwdec"
  std::optional<std::string> hwdec_current;     // "hwdec-current"
  std::optional<std::string> video_output;      // "vo"
  std::optional<std::string> mpv_version;       // "mpv-version"
  std::optional<std::string> ffmpeg_version;    // "ffmpeg-version"
  bool uma_detected = false;
  bool gpu_video_processing_supported = false;
  bool gpu_video_processing_enabled = false;
  bool display_hdr_active = false;
  std::vector<std::string> recent_logs;  // oldest first
};

RH_JSON_RECORD(PlayerDiagnostics, codec, codec_profile, pixel_format, width, height, fps, hwdec_configured,
               hwdec_current, video_output, mpv_version, ffmpeg_version, uma_detected,
               gpu_video_processing_supported, gpu_video_processing_enabled, display_hdr_active, recent_logs)

// Takes the player handle lock (then the log lock inside it) and reads the player's
// properties; a property that cannot be read is absent. The two flags are the caller's
// current values. Never fails.
PlayerDiagnostics collect_player_diagnostics(PlayerState& state, bool gpu_video_processing_enabled,
                                             bool display_hdr_active);

// The text form of the log line: PlayerDiagnostics { codec: Some("h264"), width: None, ... }.
std::string diagnostics_text(const PlayerDiagnostics& d);

}  // namespace rh::playback
