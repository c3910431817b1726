#pragma once
// Ending the program when start-up cannot go on: one line on standard error, then exit with
// status 101 (the status of a failed start).

#include <exception>
#include <string_view>

namespace rh::shell {

inline constexpr int kFailureExitStatus = 101;

// Writes "{message}: {cause}" (or the message alone without a cause) and ends the process.
[[noreturn]] void stop_program(std::string_view message, std::exception_ptr cause = nullptr);

}  // namespace rh::shell
