#pragma once
// The storage commands: watch history, watchlist and search history (each calls its one
// database operation and rejects with the database error's text unchanged), and the storage
// folders: disk info, the directories report, cache and orphan clearing, opening and picking
// folders.

namespace rh::shell {
class CommandBodies;
}

namespace rh::storage {

void register_storage_commands(shell::CommandBodies& bodies);

}  // namespace rh::storage
