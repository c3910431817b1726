/*
 * Spawns a child with posix_spawn, with its standard output and standard error sent into pipes,
 * and reads them with poll-based deadlines. next_line cuts standard output into lines from a
 * buffer, and line_matching reads through it; every line returned is kept in lines_. wait polls
 * waitpid and caches the status, and signal and the destructor check that status so a reaped child
 * is not signalled. Standard error is read only in bulk.
 */
#include "support/shell_child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace rh::test {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `until`, clamped at zero so poll never gets a negative (infinite)
// timeout.
int remaining_ms(Clock::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv,
                           std::map<std::string, std::optional<std::string>> overrides) {
  std::map<std::string, std::string> env;
  // The current environment is copied into a map so overrides can replace or erase entries;
  // entries without '=' are dropped.
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (auto& [k, v] : overrides) {
    if (v) env[k] = *v;
    else env.erase(k);
  }
  std::vector<std::string> env_lines;
  for (auto& [k, v] : env) env_lines.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : env_lines) envp.push_back(s.data());
  envp.push_back(nullptr);
  for (auto& s : argv) args.push_back(s.data());
  args.push_back(nullptr);

  int out[2], err[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 file actions give the child
  // its own copies on descriptors 1 and 2.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // posix_spawn does no PATH lookup, so argv[0] must be the binary's path. envp and args point
  // into env_lines and argv, which are still alive here.
  int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write ends so that reads see end of stream once the child exits.
  close(out[1]);
  close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " + std::strerror(rc));
  }
  // Standard error is read only at the end; keep the child from blocking on a full pipe.
  fcntl(err_fd_, F_SETPIPE_SZ, 1 << 20);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) {
    // A termination request first, so the program ends what it started (its engine) as on
    // any exit; SIGKILL only when it does not end in time.
    ::kill(pid_, SIGTERM);
    // wait caches the status, so a child that ends after SIGTERM is reaped there; otherwise it is
    // sent SIGKILL and reaped with a blocking waitpid.
    if (!wait(std::chrono::seconds(10))) {
      ::kill(pid_, SIGKILL);
      int st = 0;
      waitpid(pid_, &st, 0);
    }
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

std::optional<std::string> ChildProcess::next_line(std::chrono::milliseconds deadline) {
  const auto until = Clock::now() + deadline;
  for (;;) {
    // Lines already buffered are returned before any new read, so one read that brings several
    // lines serves several calls.
    auto nl = out_buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = out_buffer_.substr(0, nl);
      out_buffer_.erase(0, nl + 1);
      lines_.push_back(line);
      return line;
    }
    pollfd p{out_fd_, POLLIN, 0};
    int r = poll(&p, 1, remaining_ms(until));
    // On a timeout or a poll error the call returns nothing, and any partial line stays buffered
    // for the next call.
    if (r <= 0) return std::nullopt;
    char buf[4096];
    ssize_t n = read(out_fd_, buf, sizeof buf);
    // A read of zero means standard output is closed. A last line without a newline is then not
    // returned here, but drain_stdout still includes it.
    if (n <= 0) return std::nullopt;
    out_buffer_.append(buf, static_cast<size_t>(n));
  }
}

std::optional<std::string> ChildProcess::line_matching(const std::function<bool(const std::string&)>& match,
                                                       std::chrono::milliseconds deadline) {
  const auto until = Clock::now() + deadline;
  // One deadline covers all lines read, not each line; lines that do not match are still recorded
  // in lines_.
  while (Clock::now() < until) {
    auto line = next_line(std::chrono::milliseconds(remaining_ms(until)));
    if (!line) return std::nullopt;
    if (match(*line)) return line;
  }
  return std::nullopt;
}

void ChildProcess::signal(int sig) {
  if (pid_ > 0 && !status_) ::kill(pid_, sig);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds deadline) {
  if (status_) return status_;
  const auto until = Clock::now() + deadline;
  while (true) {
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // A child ended by a signal is reported as 128 plus the signal number, so SIGTERM (15) gives
      // 143.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    if (Clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Reads until the end of the stream or 2 s of silence, and at most 30 s in all: a child that
// is still running and writing cannot hold the test up.
static std::string read_all(int fd) {
  std::string text;
  char buf[4096];
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

std::string ChildProcess::stderr_text() { return read_all(err_fd_); }

std::string ChildProcess::drain_stdout() { return out_buffer_ + read_all(out_fd_); }

// mkdtemp replaces the six X characters in place and creates the folder with owner-only
// permissions.
TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "rh-shell-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace rh::test
