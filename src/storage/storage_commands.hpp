#pragma once
// The database-backed commands: watch history, watchlist and search history. Each calls its
// one database operation and rejects with the database error's text unchanged.

namespace rh::shell {
class CommandBodies;
}

namespace rh::storage {

void register_storage_commands(shell::CommandBodies& bodies);

}  // namespace rh::storage
