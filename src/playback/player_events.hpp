#pragma once
// The player's event loop: turns what libmpv reports into "player://..." events, keeps the
// load bookkeeping and the playing flag, fills the recent log lines, sends a failed file's
// "player://error" once the log lines queued with its end are read, and announces
// "player://video-ready" 120 ms after the first playback restart of the current load.

#include <optional>
#include <string_view>

#include "core/json/value.hpp"

namespace rh::playback {

// A JSON text read as a document with the keys of every object in ascending order (the form
// in which track lists are sent); nothing when it is not JSON.
std::optional<json::Value> parse_sorted_json(std::string_view text);

// Writes one log line into the ring: "[level] prefix: text", trailing white space removed and
// secrets masked; the oldest line goes once 100 are held.
struct PlayerState;
void record_log_line(PlayerState& state, std::string_view level, std::string_view prefix, std::string_view text);

}  // namespace rh::playback
