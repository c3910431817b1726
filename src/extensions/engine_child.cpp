#include "extensions/engine_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <linux/close_range.h>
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

// An argument vector for exec: the program's path, then `args`, then a null pointer. The
// pointers point into `text`, so the object is built before a fork and kept until the exec.
struct ExecArgs {
  ExecArgs(const std::filesystem::path& program, const std::vector<std::string>& args) {
    text.reserve(args.size() + 1);
    text.push_back(program.string());
    text.insert(text.end(), args.begin(), args.end());
    for (auto& a : text) pointers.push_back(a.data());
    pointers.push_back(nullptr);
  }
  ExecArgs(const ExecArgs&) = delete;
  ExecArgs& operator=(const ExecArgs&) = delete;

  std::vector<std::string> text;
  std::vector<char*> pointers;
};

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
    ExecArgs argv(program, args);
    return posix_spawn(&pid, program.c_str(), &actions_, &attr_, argv.pointers.data(), environ);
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

// How long end() waits after SIGKILL.
constexpr std::chrono::milliseconds kKillWait{5000};

// Tells the parent why the child could not exec, and ends the child.
[[noreturn]] void report_and_exit(int report_fd, int error) {
  ssize_t ignored = ::write(report_fd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

// The forked child's way to exec: a parent-death signal first (and an exit when the parent
// already died in between), default signal handling, the working folder, no inherited
// descriptors beyond the three streams. Only async-signal-safe calls; never returns.
[[noreturn]] void exec_engine_child(pid_t parent, const char* program, char* const* argv, const char* workdir,
                                    int report_fd) {
  const auto fail = [report_fd](int error) { report_and_exit(report_fd, error); };
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
  if (::getppid() != parent) ::_exit(127);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig : kDefaultSignals) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::chdir(workdir) != 0) fail(errno);
  // Every descriptor above the streams closes on exec (the report pipe already does).
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < 4096; ++fd)
      if (fd != report_fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ::execve(program, argv, environ);
  report_and_exit(report_fd, errno);
}

}  // namespace

EngineChild::EngineChild(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}

EngineChild::~EngineChild() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

bool EngineChild::running() const {
  std::lock_guard lock(mutex_);
  return !exited_;
}

bool EngineChild::send(int sig) const {
  if (pidfd_ >= 0) return ::syscall(SYS_pidfd_send_signal, pidfd_, sig, nullptr, 0) == 0;
  // Without a pidfd the number is safe only while the child is not reaped.
  std::lock_guard lock(mutex_);
  return !exited_ && ::kill(pid_, sig) == 0;
}

bool EngineChild::wait_for_exit(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return exited_cv_.wait_for(lock, limit, [this] { return exited_; });
}

void EngineChild::end(std::chrono::milliseconds grace) {
  {
    std::lock_guard lock(mutex_);
    if (exited_) return;
    end_asked_ = true;
  }
  send(SIGTERM);
  if (wait_for_exit(grace)) return;
  send(SIGKILL);
  wait_for_exit(kKillWait);
}

void EngineChild::kill_now() {
  {
    std::lock_guard lock(mutex_);
    if (exited_) return;
    end_asked_ = true;
  }
  send(SIGKILL);
}

void EngineChild::reaped(ExitCallback& on_exit) {
  bool expected = false;
  {
    std::lock_guard lock(mutex_);
    exited_ = true;
    expected = end_asked_;
  }
  exited_cv_.notify_all();
  if (on_exit) on_exit(this, expected);
}

std::shared_ptr<EngineChild> spawn_engine_child(const std::filesystem::path& program,
                                                const std::vector<std::string>& args,
                                                const std::filesystem::path& workdir,
                                                EngineChild::ExitCallback on_exit) {
  // Everything the child needs is built before the fork: after it only async-signal-safe
  // calls are made.
  ExecArgs argv(program, args);
  const std::string program_text = program.string();
  const std::string workdir_text = workdir.string();

  // The child reports a failure before exec through this pipe; exec closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw Error(std::system_category().message(errno));
  Fd report_read(report[0]), report_write(report[1]);

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw Error(std::system_category().message(errno));
  if (pid == 0) exec_engine_child(parent, program_text.c_str(), argv.pointers.data(), workdir_text.c_str(), report[1]);

  report_write.reset();
  int child_errno = 0;
  ssize_t n = 0;
  do {
    n = ::read(report_read.get(), &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof child_errno)) {
    int status = 0;
    wait_for(pid, &status);
    throw Error(std::system_category().message(child_errno));
  }

  // The child is not reaped yet, so its number cannot have been reused.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  auto child = std::make_shared<EngineChild>(pid, pidfd);
  std::thread([child, pid, on_exit = std::move(on_exit)]() mutable {
    int status = 0;
    wait_for(pid, &status);
    child->reaped(on_exit);
  }).detach();
  return child;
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
