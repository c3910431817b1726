#pragma once
// Running a file-system job without the rights to read or change everything. The tests run as
// root here, and root reads and deletes whatever it likes whatever the permissions say; so a
// job that must meet an unreadable or undeletable entry runs in a child process that has
// become the unprivileged user "nobody". Its result comes back through a pipe.

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <type_traits>

namespace rh::storage::test {

inline constexpr uid_t kNobody = 65534;

inline bool running_as_root() { return ::geteuid() == 0; }

// Hands a fixture entry to the user the unprivileged job runs as (nothing to do when the tests
// do not run as root: the job then runs as their own user).
inline void give_to_job_user(const std::filesystem::path& path) {
  if (running_as_root()) {
    EXPECT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0) << path;
  }
}

// The job's result, or nothing when the child failed.
template <class F>
auto as_unprivileged(F job) -> std::optional<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  static_assert(std::is_trivially_copyable_v<R>);
  if (!running_as_root()) return job();
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(fds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    const R result = job();
    const bool written = ::write(fds[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
    ::_exit(written ? 0 : 3);
  }
  ::close(fds[1]);
  R result{};
  const bool read_all = ::read(fds[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!read_all || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return result;
}

}  // namespace rh::storage::test
