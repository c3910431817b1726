#pragma once
// The child processes of the engine code, started without a shell from an argument vector:
// the engine itself (left running, reaped in the background when it ends) and short probes
// whose output is captured ("java -version").

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rh::extensions {

// Starts `program` with `args` in `workdir`. Standard input, output and error are the
// program's own; no other descriptor is passed on, signal dispositions and the signal mask are
// reset. The child is not waited for by the caller: a watcher thread reaps it when it ends, so
// it never lingers as a zombie. Throws rh::Error with the system's text when it cannot start
// (missing program, folder or permission).
pid_t spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workdir);

struct CapturedRun {
  int exit_code = -1;  // -1 when it ended by a signal
  std::string out;
  std::string err;
};

// Runs `program` with `args`, standard input closed, output and error captured, and waits for
// it (ending it after `limit`). Nothing when it cannot be started.
std::optional<CapturedRun> run_captured(const std::filesystem::path& program, const std::vector<std::string>& args,
                                        std::chrono::milliseconds limit);

}  // namespace rh::extensions
