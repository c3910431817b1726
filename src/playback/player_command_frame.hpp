#pragma once
// The common frame of the player commands: the player handle lock, the "MPV not initialized"
// check and the "Failed to ...: {error}" texts.

#include <mutex>
#include <string>
#include <string_view>

#include "playback/player_commands.hpp"
#include "playback/player_mpv.hpp"
#include "playback/player_state.hpp"

namespace rh::playback {

// Runs f(mpv_handle*) under the player handle lock; throws "MPV not initialized" when the
// player slot is empty.
template <class F>
auto with_player(PlayerState& player, F&& f) {
  std::lock_guard lock(player.mpv_mutex);
  if (!player.mpv) throw PlayerCommandError(kMpvNotInitialized);
  return f(player.mpv->get());
}

// Throws "{prefix}{error text}" when the call failed.
template <class T>
void check(const MpvResult<T>& result, std::string_view prefix) {
  if (!result.ok()) throw PlayerCommandError(std::string(prefix) + result.error().text());
}

}  // namespace rh::playback
