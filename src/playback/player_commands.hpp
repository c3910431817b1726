#pragma once
// The player's commands, as plain calls on the player state. Each takes the player handle lock
// for its libmpv work and throws PlayerCommandError with the text the front-end receives
// ("MPV not initialized", "Failed to play: Raw(-5)", ...). They block: the command bodies run
// them on the runtime's blocking pool.

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/json/value.hpp"
#include "playback/proxy_state.hpp"

namespace rh::playback {

struct PlayerState;

class PlayerCommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kMpvNotInitialized = "MPV not initialized";

// ---- player_load ----

struct LoadRequest {
  std::string url;
  std::optional<std::string> title;
  std::optional<std::map<std::string, std::string>> headers;
  std::optional<double> start_time;
};

// True when the link is an HLS playlist: it contains ".m3u8", "/m3u8" or "m3u8=" (case matters).
bool is_hls_link(std::string_view url);

// The per-load options a request gives. The user agent, referrer and header list belong to
// the loaded file alone (see file_options), so a load without them sends none of the previous
// source's.
struct LoadOptions {
  std::string start;  // "125.00" or "none"
  std::optional<std::string> user_agent;
  std::optional<std::string> referrer;
  std::optional<std::vector<std::string>> header_fields;  // "Name: value" items
  std::optional<std::string> title;
};
LoadOptions load_options(const LoadRequest& request);

// The options "loadfile" gives to its file alone, by name: "user-agent", "referrer" and
// "http-header-fields" as far as the load sets them; the player's own values stay untouched
// and hold again for the next file.
using FileOptions = std::vector<std::pair<std::string, std::string>>;
FileOptions file_options(const LoadOptions& options);

// The "loadfile" command by its named arguments: the address replacing whatever plays, and the
// file's own options as a map (left out when there are none). Named, the arguments are read
// the same by libmpv 0.35 and by the releases that put an index before the options.
json::Value loadfile_command(const std::string& address, const FileOptions& options);

// A string list as one option text: items joined by "," with every comma inside an item
// written "\,". libmpv reads a backslash right before a comma as that comma alone and leaves
// every other backslash as it is, so an item's own "\," (written "\\,") reads back whole, but
// an item ending in a backslash can only stand last: at most one such item is kept, moved to
// the end. Nothing when no item is left.
std::optional<std::string> string_list_option_text(const std::vector<std::string>& items);

// The address the player is given: HLS links through the stream proxy with their headers.
// An http(s) link as the URL standard serialises it (spaces and non-ASCII bytes encoded, the
// host in its ASCII form), so the player's own HTTP client never meets raw outside text; a
// local path or another scheme stays as it is.
std::string player_source_text(const std::string& url_or_path);
std::string player_address(const LoadRequest& request, const ProxyState& proxy);

void player_load(PlayerState& player, const ProxyState& proxy, const LoadRequest& request);

// ---- control commands ----

void player_play(PlayerState& player);
void player_pause(PlayerState& player);
void player_stop(PlayerState& player);
void player_seek(PlayerState& player, double position);
void player_seek_relative(PlayerState& player, double offset);
void player_set_volume(PlayerState& player, double volume);
void player_set_mute(PlayerState& player, bool muted);
void player_set_speed(PlayerState& player, double speed);
void player_set_panscan(PlayerState& player, double panscan);
void player_set_subtitle_delay(PlayerState& player, double delay);
void player_set_audio_track(PlayerState& player, std::int64_t aid);
void player_set_subtitle_track(PlayerState& player, std::int64_t sid);
void player_add_subtitle(PlayerState& player, const std::string& url_or_path);
json::Value player_get_tracks(PlayerState& player);
json::Value player_get_diagnostics(PlayerState& player);
void player_set_preferred_languages(PlayerState& player, const std::optional<std::string>& slang,
                                    const std::optional<std::string>& alang);
void player_set_hwdec(PlayerState& player, const std::string& mode);
void player_set_render_profile(PlayerState& player, const std::string& profile);
void player_set_gpu_video_processing(PlayerState& player, bool enabled);

// Value mappings used by the commands.
std::string hwdec_value(std::string_view mode);  // "hardware" -> "auto-safe", "software" -> "no", else "auto"
enum class RenderProfile { Fast, HighQuality };
RenderProfile render_profile_for(std::string_view profile, bool unified_memory);

}  // namespace rh::playback
