#pragma once
// The commands of the extension engine and plugins.

namespace rh::shell {
class CommandBodies;
}

namespace rh::extensions {

void register_extension_commands(shell::CommandBodies& bodies);

}  // namespace rh::extensions
