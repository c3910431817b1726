/*
 * Logs the message, with the cause when there is one, and flushes all C streams. It then ends
 * through _Exit, which skips destructors and atexit handlers.
 */
#include "shell/fatal.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/error.hpp"
#include "core/log.hpp"

namespace rh::shell {

void stop_program(std::string_view message, std::exception_ptr cause) {
  if (cause) log::err("{}: {}", message, describe(cause));
  else log::err("{}", message);
  std::fflush(nullptr);
  std::_Exit(kFailureExitStatus);
}

}  // namespace rh::shell
