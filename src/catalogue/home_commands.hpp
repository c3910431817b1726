#pragma once
// The bodies of the home-screen and lookup commands: get_home_shelves, get_home_catalog,
// expand_shelf, get_available_extensions, get_search_suggestions, get_anime_skip and
// search_subtitles. Outside service addresses are read from the environment on each call
// (OutsideServices).

namespace rh::shell {
class CommandBodies;
}

namespace rh::catalogue {

void register_home_commands(shell::CommandBodies& bodies);

}  // namespace rh::catalogue
