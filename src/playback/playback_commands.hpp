#pragma once
// The bodies of the player commands.

namespace rh::shell {
class CommandBodies;
}

namespace rh::playback {

void register_playback_commands(shell::CommandBodies& bodies);

}  // namespace rh::playback
