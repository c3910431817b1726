#include "shell/run.hpp"

namespace rh::shell {

int run(int, char**) { return 0; }

}  // namespace rh::shell
