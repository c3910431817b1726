#include "extensions/engine_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <thread>

#include "core/error.hpp"

extern char** environ;

namespace rh::extensions {

namespace {

using Clock = std::chrono::steady_clock;

// Signals whose disposition the child gets back at their defaults, whatever this process set.
constexpr std::array kDefaultSignals{SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2};

// posix_spawn's attribute and file-action objects, destroyed together.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : kDefaultSignals) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t* actions() { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

  // Runs the program with the process environment; returns the child or the error number.
  int spawn(pid_t& pid, const std::filesystem::path& program, const std::vector<std::string>& args) {
    // Descriptors 0 to 2 are the child's streams; nothing else goes along.
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    std::vector<std::string> argv_text;
    argv_text.reserve(args.size() + 1);
    argv_text.push_back(program.string());
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    return posix_spawn(&pid, program.c_str(), &actions_, &attr_, argv.data(), environ);
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// An owned file descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

void wait_for(pid_t pid, int* status) {
  while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

pid_t spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workdir) {
  SpawnSetup setup;
  posix_spawn_file_actions_addchdir_np(setup.actions(), workdir.c_str());
  pid_t pid = -1;
  if (int rc = setup.spawn(pid, program, args); rc != 0) {
    throw Error(std::system_category().message(rc));
  }
  // The engine runs on by itself; this thread only collects its exit status when it ends.
  std::thread([pid] {
    int status = 0;
    wait_for(pid, &status);
  }).detach();
  return pid;
}

std::optional<CapturedRun> run_captured(const std::filesystem::path& program, const std::vector<std::string>& args,
                                        std::chrono::milliseconds limit) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::nullopt;
  Fd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::nullopt;
  Fd err_read(err_pipe[0]), err_write(err_pipe[1]);

  pid_t pid = -1;
  {
    SpawnSetup setup;
    posix_spawn_file_actions_addopen(setup.actions(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(setup.actions(), out_write.get(), 1);
    posix_spawn_file_actions_adddup2(setup.actions(), err_write.get(), 2);
    if (setup.spawn(pid, program, args) != 0) return std::nullopt;
  }
  out_write.reset();
  err_write.reset();

  CapturedRun run;
  const auto deadline = Clock::now() + limit;
  bool killed = false;
  std::array<pollfd, 2> fds{pollfd{out_read.get(), POLLIN, 0}, pollfd{err_read.get(), POLLIN, 0}};
  std::array<std::string*, 2> sinks{&run.out, &run.err};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 && !killed) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    const int wait_ms = killed ? 1000 : static_cast<int>(left);
    const int ready = ::poll(fds.data(), fds.size(), wait_ms);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) {
      if (killed) break;  // output held open by someone else; stop reading
      continue;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;  // end of output (poll skips negative descriptors)
      }
    }
  }
  int status = 0;
  wait_for(pid, &status);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace rh::extensions
