#pragma once
// The two ways the application runs once its context is built.

#include <cstdint>
#include <memory>

#include "platform/environment.hpp"
#include "shell/app_context.hpp"
#include "shell/run.hpp"

namespace rh::shell {

struct Launch {
  std::shared_ptr<const AppContext> context;
  RunOptions options;
  platform::Environment env = platform::Environment::process();
  std::uint16_t bridge_port = 0;  // 0: chosen by the system
};

// Both run the event loop on the calling (main) thread and end the process when it ends.
[[noreturn]] void run_headless(Launch launch);
[[noreturn]] void run_window(Launch launch, int argc, char** argv);

}  // namespace rh::shell
