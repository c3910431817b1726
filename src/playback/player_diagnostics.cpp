/*
 * Gathers a snapshot of the player for the diagnostics command and renders it as one debug-style
 * line. collect_player_diagnostics holds the handle lock for the whole snapshot and the log lock
 * only while copying the recent logs, then reads libmpv properties when a handle exists.
 * diagnostics_text prints the fields in a fixed order, with optionals shown as Some(...) or None.
 */
#include "playback/player_diagnostics.hpp"

#include <fmt/format.h>

#include "playback/player_probes.hpp"
#include "playback/player_state.hpp"
#include "playback/player_text.hpp"

namespace rh::playback {

PlayerDiagnostics collect_player_diagnostics(PlayerState& state, bool gpu_video_processing_enabled,
                                             bool display_hdr_active) {
  PlayerDiagnostics d;
  // The handle lock is taken first and the log lock inside it, so any other path that holds both
  // should take them in this order.
  std::lock_guard lock(state.mpv_mutex);
  {
    std::lock_guard logs(state.logs_mutex);
    d.recent_logs.assign(state.recent_logs.begin(), state.recent_logs.end());
  }
  d.uma_detected = player_uma_detected();
  d.gpu_video_processing_supported = player_gpu_video_processing_supported();
  // With no player, every libmpv field stays empty and prints as None; a property that libmpv
  // cannot give is left empty through value_or_none.
  if (state.mpv) {
    mpv_handle* h = state.mpv->get();
    d.codec = mpv_get_string(h, "video-codec").value_or_none();
    d.codec_profile = mpv_get_string(h, "video-format").value_or_none();
    d.pixel_format = mpv_get_string(h, "video-format").value_or_none();
    d.width = mpv_get_int64(h, "width").value_or_none();
    d.height = mpv_get_int64(h, "height").value_or_none();
    d.fps = mpv_get_double(h, "container-fps").value_or_none();
    d.hwdec_configured = mpv_get_string(h, "hwdec").value_or_none();
    d.hwdec_current = mpv_get_string(h, "hwdec-current").value_or_none();
    d.video_output = mpv_get_string(h, "vo").value_or_none();
    d.mpv_version = mpv_get_string(h, "mpv-version").value_or_none();
    d.ffmpeg_version = mpv_get_string(h, "ffmpeg-version").value_or_none();
  }
  d.gpu_video_processing_enabled = gpu_video_processing_enabled;
  d.display_hdr_active = display_hdr_active;
  return d;
}

namespace {

// Strings go through debug_string and doubles through debug_number, so quoting and number style
// follow those helpers.
std::string value_text(const std::string& v) { return debug_string(v); }
std::string value_text(std::int64_t v) { return std::to_string(v); }
std::string value_text(double v) { return debug_number(v); }
std::string value_text(bool v) { return v ? "true" : "false"; }
// An empty log list prints as []; two lines print as [a, b] with each item quoted by debug_string.
std::string value_text(const std::vector<std::string>& lines) {
  std::string out = "[";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += ", ";
    out += debug_string(lines[i]);
  }
  return out + "]";
}
// Optional fields wrap the inner text: an absent width prints None, and a width of 1920 prints
// Some(1920).
template <class T>
std::string value_text(const std::optional<T>& v) {
  return v ? "Some(" + value_text(*v) + ")" : "None";
}

}  // namespace

std::string diagnostics_text(const PlayerDiagnostics& d) {
  std::string out = "PlayerDiagnostics { ";
  bool first = true;
  // A ", " goes before every field except the first, giving text like "PlayerDiagnostics { codec:
  // None, width: Some(1920), ... }".
  auto field = [&](std::string_view name, const std::string& value) {
    if (!first) out += ", ";
    first = false;
    out += fmt::format("{}: {}", name, value);
  };
  field("codec", value_text(d.codec));
  field("codec_profile", value_text(d.codec_profile));
  field("pixel_format", value_text(d.pixel_format));
  field("width", value_text(d.width));
  field("height", value_text(d.height));
  field("fps", value_text(d.fps));
  field("hwdec_configured", value_text(d.hwdec_configured));
  field("hwdec_current", value_text(d.hwdec_current));
  field("video_output", value_text(d.video_output));
  field("mpv_version", value_text(d.mpv_version));
  field("ffmpeg_version", value_text(d.ffmpeg_version));
  field("uma_detected", value_text(d.uma_detected));
  field("gpu_video_processing_supported", value_text(d.gpu_video_processing_supported));
  field("gpu_video_processing_enabled", value_text(d.gpu_video_processing_enabled));
  field("display_hdr_active", value_text(d.display_hdr_active));
  field("recent_logs", value_text(d.recent_logs));
  return out + " }";
}

}  // namespace rh::playback
