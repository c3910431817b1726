#pragma once
// Runs a helper program (ffmpeg and the like) for a test and waits for it.

#include <string>
#include <vector>

namespace rh::test {

// Runs a program with an argument vector (no shell, looked up on PATH) and waits for it; its
// exit status, or -1 when it could not start or did not exit normally.
int run_program(const std::vector<std::string>& argv);

}  // namespace rh::test
