// The player's control commands: play, pause, stop, seeking, volume, tracks, subtitles,
// decoding and render settings, and the two readers.

#include <algorithm>

#include "core/log.hpp"
#include "playback/player_command_frame.hpp"
#include "playback/player_diagnostics.hpp"
#include "playback/player_events.hpp"
#include "playback/player_options.hpp"
#include "playback/player_probes.hpp"
#include "playback/player_text.hpp"

namespace rh::playback {

namespace {

// Track choice: -1 automatic, other values below 1 off, else the track number.
void set_track(PlayerState& player, const char* property, std::int64_t id, std::string_view to_auto,
               std::string_view disable, std::string_view set) {
  // Example: id 3 sets the property to the integer 3, while id 0 or -7 turns the track off with
  // "no"; only -1 gives "auto". Each branch has its own prefix, so the error text names the step
  // that failed.
  with_player(player, [&](mpv_handle* mpv) {
    if (id == -1) check(mpv_set_string(mpv, property, "auto"), to_auto);
    else if (id < 1) check(mpv_set_string(mpv, property, "no"), disable);
    else check(mpv_set_int64(mpv, property, id), set);
  });
}

// Serves volume, speed, panscan and subtitle delay: one property write under the handle lock that
// throws the prefix plus libmpv's error text on failure.
void set_double(PlayerState& player, const char* property, double value, std::string_view prefix) {
  with_player(player, [&](mpv_handle* mpv) { check(mpv_set_double(mpv, property, value), prefix); });
}

// The amount goes to libmpv as text through number_text, with "absolute" or "relative" as the seek
// mode.
void seek(PlayerState& player, double amount, const char* mode, std::string_view prefix) {
  with_player(player,
              [&](mpv_handle* mpv) { check(mpv_run_command(mpv, {"seek", number_text(amount), mode}), prefix); });
}

}  // namespace

void player_play(PlayerState& player) {
  with_player(player, [&](mpv_handle* mpv) {
    check(mpv_set_flag(mpv, "pause", false), "Failed to play: ");
    // The playing flag changes only after libmpv accepts the pause change; a failure throws before
    // this line and leaves the flag as it was.
    player.playing = true;
  });
}

void player_pause(PlayerState& player) {
  with_player(player, [&](mpv_handle* mpv) {
    check(mpv_set_flag(mpv, "pause", true), "Failed to pause: ");
    player.playing = false;
  });
}

void player_stop(PlayerState& player) {
  log::out("[Player] stop called");
  with_player(player, [&](mpv_handle* mpv) {
    std::uint64_t id = 0;
    {
      // The load lock is taken inside the handle lock and released before the event is sent; the
      // id that begin_stop returns goes into the not-ready event.
      std::lock_guard load_lock(player.load_mutex);
      id = player.load_state.begin_stop();
    }
    // The not-ready event goes out before the stop command. A failed stop is only logged, not
    // thrown, and playing is cleared either way.
    player.emit("player://video-ready", json::Value{{"load_id", id}, {"ready", false}});
    const MpvStatus status = mpv_run_command(mpv, {"stop"});
    log::out("[Player] mpv.command('stop') result: {}", debug_outcome(status));
    player.playing = false;
  });
}

void player_seek(PlayerState& player, double position) { seek(player, position, "absolute", "Failed to seek: "); }

void player_seek_relative(PlayerState& player, double offset) {
  seek(player, offset, "relative", "Failed to seek relative: ");
}

void player_set_volume(PlayerState& player, double volume) {
  // Out-of-range values are clamped, not refused: 150 is sent as 100 and -5 as 0.
  set_double(player, "volume", std::clamp(volume, 0.0, 100.0), "Failed to set volume: ");
}

void player_set_mute(PlayerState& player, bool muted) {
  with_player(player, [&](mpv_handle* mpv) { check(mpv_set_flag(mpv, "mute", muted), "Failed to set mute: "); });
}

void player_set_speed(PlayerState& player, double speed) {
  // Speed 8 is sent as 4 and 0.1 as 0.25.
  set_double(player, "speed", std::clamp(speed, 0.25, 4.0), "Failed to set speed: ");
}

void player_set_panscan(PlayerState& player, double panscan) {
  // A panscan of 1.5 is sent as 1.
  set_double(player, "panscan", std::clamp(panscan, 0.0, 1.0), "Failed to set panscan: ");
}

void player_set_subtitle_delay(PlayerState& player, double delay) {
  // The subtitle delay passes through unclamped.
  set_double(player, "sub-delay", delay, "Failed to set subtitle delay: ");
}

void player_set_audio_track(PlayerState& player, std::int64_t aid) {
  set_track(player, "aid", aid, "Failed to set audio track to auto: ", "Failed to disable audio track: ",
            "Failed to set audio track: ");
}

void player_set_subtitle_track(PlayerState& player, std::int64_t sid) {
  set_track(player, "sid", sid, "Failed to set subtitle track to auto: ", "Failed to disable subtitle track: ",
            "Failed to set subtitle track: ");
}

void player_add_subtitle(PlayerState& player, const std::string& url_or_path) {
  with_player(player, [&](mpv_handle* mpv) {
    // The subtitle address goes through player_source_text like a load's address, and "select"
    // makes libmpv switch to the added track.
    check(mpv_run_command(mpv, {"sub-add", player_source_text(url_or_path), "select"}), "Failed to add subtitle: ");
  });
}

json::Value player_get_tracks(PlayerState& player) {
  return with_player(player, [&](mpv_handle* mpv) {
    // The track list is read as a string and parsed loosely. A parse failure becomes a
    // PlayerCommandError that carries the parser's message, so callers see one exception type.
    auto text = mpv_get_string(mpv, "track-list");
    check(text, "Failed to get track list: ");
    try {
      return json::parse_loose(text.value());
    } catch (const std::exception& e) {
      throw PlayerCommandError(std::string("Failed to parse track list: ") + e.what());
    }
  });
}

json::Value player_get_diagnostics(PlayerState& player) {
  // The two toggles are read from atomics, and the collector takes the handle lock itself instead
  // of using with_player, so a call without a player still answers.
  return json::to_value(collect_player_diagnostics(player, player.gpu_video_processing_enabled.load(),
                                                   player.display_hdr_active.load()));
}

void player_set_preferred_languages(PlayerState& player, const std::optional<std::string>& slang,
                                    const std::optional<std::string>& alang) {
  with_player(player, [&](mpv_handle* mpv) {
    // Each language list is set only when given, and libmpv's refusal is ignored, so once a player
    // exists this command never throws.
    if (slang) (void)mpv_set_string(mpv, "slang", *slang);
    if (alang) (void)mpv_set_string(mpv, "alang", *alang);
  });
}

// Any other mode, including an empty string, maps to "auto".
std::string hwdec_value(std::string_view mode) {
  if (mode == "hardware") return "auto-safe";
  if (mode == "software") return "no";
  return "auto";
}

void player_set_hwdec(PlayerState& player, const std::string& mode) {
  with_player(player, [&](mpv_handle* mpv) {
    const std::string value = hwdec_value(mode);
    log::out("[Player] Setting hwdec to '{}' (requested mode: '{}')", value, mode);
    check(mpv_set_string(mpv, "hwdec", value), "Failed to set hwdec: ");
  });
}

// An explicit name wins; anything else is chosen by memory. For example, ("", true) gives Fast and
// ("", false) gives HighQuality.
RenderProfile render_profile_for(std::string_view profile, bool unified_memory) {
  if (profile == "fast") return RenderProfile::Fast;
  if (profile == "high_quality") return RenderProfile::HighQuality;
  return unified_memory ? RenderProfile::Fast : RenderProfile::HighQuality;
}

void player_set_render_profile(PlayerState& player, const std::string& profile) {
  with_player(player, [&](mpv_handle* mpv) {
    log::out("[Player] Setting render profile: '{}'", profile);
    const auto& options = render_profile_for(profile, player_uma_detected()) == RenderProfile::Fast
                              ? fast_profile_options()
                              : high_quality_profile_options();
    // Refused options are skipped without error, so a profile may end up only partly applied.
    for (const auto& o : options) (void)mpv_set_string(mpv, o.name, o.value);
  });
}

void player_set_gpu_video_processing(PlayerState& player, bool enabled) {
  // Stored first, so the display watcher sees it on its next pass whatever happens here.
  player.gpu_video_processing_enabled = enabled;
  log::out("[Player] GPU video processing (RTX Super Resolution / True HDR) toggled: {}", enabled);
  // Without a native window only the stored flag changes.
  if (player.window.empty()) return;
  reapply_display_options(player, enabled);
}

}  // namespace rh::playback
