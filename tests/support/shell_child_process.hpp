#pragma once
// A child program for tests: started with an argv vector and a given environment, its
// standard output read line by line with a deadline, ended (SIGTERM, then SIGKILL after ten
// seconds) and reaped when the object goes.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rh::test {

class ChildProcess {
 public:
  // The environment is the test's own with `overrides` applied; a value of std::nullopt unsets.
  ChildProcess(std::vector<std::string> argv, std::map<std::string, std::optional<std::string>> overrides);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The next line of standard output, or nothing when the deadline passes or output ends.
  std::optional<std::string> next_line(std::chrono::milliseconds deadline = std::chrono::seconds(60));
  // Reads lines until one satisfies `match`; nothing if output ends or the deadline passes.
  std::optional<std::string> line_matching(const std::function<bool(const std::string&)>& match,
                                           std::chrono::milliseconds deadline = std::chrono::seconds(60));
  // Every output line read so far.
  const std::vector<std::string>& lines() const { return lines_; }

  void signal(int sig);
  // The exit status (or 128 + signal), or nothing if it has not ended by the deadline.
  std::optional<int> wait(std::chrono::milliseconds deadline = std::chrono::seconds(60));
  // Everything the child wrote to standard error (call after wait()).
  std::string stderr_text();
  // The remaining standard output (call after wait()).
  std::string drain_stdout();

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_buffer_;
  std::vector<std::string> lines_;
  std::optional<int> status_;
};

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace rh::test
