#pragma once
// Load-id bookkeeping: which load the player's current file belongs to, and when the picture of
// the newest load may be announced ready. Every operation is called with the owner's lock held.
//
// A load is matched to the file the player starts by the playlist entry id that libmpv gives
// the "loadfile" command, not by the order of loads: libmpv may drop a file that a newer load
// replaced before it started (two quick loads give one start-file event), and a refused load
// starts nothing, so a queue of load ids in call order would hand the next file the wrong id.

#include <cstdint>
#include <map>
#include <optional>

namespace rh::playback {

struct LoadState {
  std::optional<std::uint64_t> requested;   // the id most recently issued by a load or a stop
  std::optional<std::uint64_t> started;     // the id of the file the player most recently started
  std::optional<std::uint64_t> loaded;      // the id whose file has finished loading
  std::optional<std::uint64_t> ready_sent;  // the id whose ready announcement is scheduled
  // Loads whose files the player has not started yet: playlist entry id -> load id.
  std::map<std::int64_t, std::uint64_t> pending;
  std::uint64_t counter = 0;  // ids issued so far; ids are 1, 2, 3, ... and never reused

  // A load: a new id, now the requested one; nothing is loaded or announced for it yet.
  std::uint64_t begin_load();
  // The player accepted load `id` as playlist entry `entry`. Its "replace" dropped every entry
  // queued before, so those can no longer start.
  void bind_entry(std::int64_t entry, std::uint64_t id);
  // A stop: a new id that no file will ever take; the player's playlist is emptied.
  std::uint64_t begin_stop();
  // The player started the file of playlist entry `entry` (none when libmpv gave no id).
  void on_start_file(std::optional<std::int64_t> entry);
  // The started file has loaded: it counts as loaded only while it is the requested load.
  void on_file_loaded();
  // The first playback restart of the requested, loaded file answers its id, once.
  std::optional<std::uint64_t> on_playback_restart();
};

}  // namespace rh::playback
