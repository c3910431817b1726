/*
 * Carries a load id from begin_load through bind_entry, on_start_file and on_file_loaded to
 * on_playback_restart, and each step accepts only an id it can match. A started file takes its id
 * from pending, and it counts as loaded only while it is the requested load.
 */
#include "playback/player_load_state.hpp"

namespace rh::playback {

std::uint64_t LoadState::begin_load() {
  ++counter;
  requested = counter;
  loaded.reset();
  ready_sent.reset();
  return counter;
}

void LoadState::bind_entry(std::int64_t entry, std::uint64_t id) {
  pending.clear();
  pending.emplace(entry, id);
}

std::uint64_t LoadState::begin_stop() {
  ++counter;
  requested = counter;
  loaded.reset();
  ready_sent.reset();
  pending.clear();
  return counter;
}

void LoadState::on_start_file(std::optional<std::int64_t> entry) {
  started.reset();
  if (entry) {
    if (auto it = pending.find(*entry); it != pending.end()) {
      started = it->second;
      pending.erase(it);
    }
  }
  loaded.reset();
}

void LoadState::on_file_loaded() {
  if (requested == started) loaded = started;
}

std::optional<std::uint64_t> LoadState::on_playback_restart() {
  // Example: loads 1 and 2 in quick succession. Entry 2's start-file gives started=2 and loaded=2,
  // so the first restart answers 2 and the next restart answers nothing.
  if (requested && loaded == requested && ready_sent != requested) {
    ready_sent = requested;
    return requested;
  }
  return std::nullopt;
}

}  // namespace rh::playback
