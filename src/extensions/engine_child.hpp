#pragma once
// The child processes of the engine code, started without a shell from an argument vector:
// the engine itself (tracked by a pidfd, reaped in the background when it ends, and bound to
// this process's life) and short probes whose output is captured ("java -version").

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rh::extensions {

// A started engine process, held by a pidfd so that a signal sent to it can never reach a later
// process that got the same number. A watcher thread reaps it when it ends and then runs the
// exit callback once, telling whether the end was asked for through end().
class EngineChild {
 public:
  using ExitCallback = std::function<void(const EngineChild* child, bool expected)>;

  EngineChild(pid_t pid, int pidfd);
  ~EngineChild();
  EngineChild(const EngineChild&) = delete;
  EngineChild& operator=(const EngineChild&) = delete;

  pid_t pid() const noexcept { return pid_; }
  bool running() const;

  // SIGTERM, then SIGKILL when it has not ended after `grace`; returns once it has ended (or
  // after a further few seconds if even SIGKILL does not end it). The exit counts as expected.
  void end(std::chrono::milliseconds grace);
  // SIGKILL without waiting (counts as expected).
  void kill_now();
  // Waits up to `limit` for the process to end; true when it has.
  bool wait_for_exit(std::chrono::milliseconds limit) const;

  // Called by the watcher thread.
  void reaped(ExitCallback& on_exit);

 private:
  bool send(int sig) const;

  const pid_t pid_;
  const int pidfd_;  // -1 when pidfds are not available
  mutable std::mutex mutex_;
  mutable std::condition_variable exited_cv_;
  bool exited_ = false;      // guarded by mutex_
  bool end_asked_ = false;   // guarded by mutex_
};

// Starts `program` with `args` in `workdir`. Standard input, output and error are the
// program's own; no other descriptor is passed on, signal dispositions and the signal mask are
// reset, and the child gets SIGKILL when this process dies (a parent-death signal set before
// exec), so even a crash leaves no engine behind. `on_exit` runs on the watcher thread when the
// child ends. Throws rh::Error with the system's text when it cannot start (missing program,
// folder or permission).
std::shared_ptr<EngineChild> spawn_engine_child(const std::filesystem::path& program,
                                                const std::vector<std::string>& args,
                                                const std::filesystem::path& workdir,
                                                EngineChild::ExitCallback on_exit = {});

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
