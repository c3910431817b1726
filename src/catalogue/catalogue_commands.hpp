#pragma once
// The commands of the catalogue: title loading, stream links and the three searches.

namespace rh::shell {
class CommandBodies;
}

namespace rh::catalogue {

void register_catalogue_commands(shell::CommandBodies& bodies);

}  // namespace rh::catalogue
