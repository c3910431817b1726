#pragma once

namespace rh::shell {

// Program entry: builds the application, runs its event loop, returns the exit status.
int run(int argc, char** argv);

}  // namespace rh::shell
