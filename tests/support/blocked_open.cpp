/*
 * Tells whether a thread of this process is inside open() or openat() on a path. For each task
 * under /proc/self/task it reads the syscall record and fetches the path argument from
 * /proc/self/mem. wait_thread_opening repeats this every 10 ms until it matches or the deadline
 * passes.
 */
#include "support/blocked_open.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

namespace rh::test {

namespace {

// The path argument of the thread's current open()/openat(), read from this process's own
// memory; empty when the thread is in another call (or running).
std::string path_being_opened(const std::filesystem::path& task, int mem) {
  // The record holds the call's number, then its arguments in hex.
  std::ifstream in(task / "syscall");
  long number = -1;
  if (!(in >> number)) return {};
  int path_arg;
  // openat takes the folder descriptor first, so its path is argument 1; open's path is argument
  // 0.
  if (number == SYS_openat) {
    path_arg = 1;
  }
#ifdef SYS_open
  else if (number == SYS_open) {
    path_arg = 0;
  }
#endif
  else {
    return {};
  }
  std::string word;
  for (int i = 0; i <= path_arg; ++i)
    if (!(in >> word)) return {};
  const unsigned long address = std::stoul(word, nullptr, 16);
  // Reads up to 4096 bytes and cuts at the first NUL.
  std::string text(4096, '\0');
  const ssize_t got = ::pread(mem, text.data(), text.size(), static_cast<off_t>(address));
  if (got <= 0) return {};
  text.resize(static_cast<std::size_t>(got));
  return text.substr(0, text.find('\0'));
}

}  // namespace

bool thread_is_opening(const std::filesystem::path& path) {
  const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (mem < 0) return false;
  bool found = false;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    if (path_being_opened(task.path(), mem) == path.string()) {
      found = true;
      break;
    }
  }
  ::close(mem);
  return found;
}

bool wait_thread_opening(const std::filesystem::path& path, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!thread_is_opening(path)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace rh::test
