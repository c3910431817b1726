#pragma once
// The shell's own commands, outside the application's table: the URL opener
// ("plugin:opener|open_url" with `url` and an optional `with`).

#include <vector>

#include "shell/dispatch.hpp"

namespace rh::shell {

std::vector<ShellCommand> builtin_shell_commands();

}  // namespace rh::shell
