#pragma once
// Shared by the package tests: a temporary folder, files written into it, and archives made by
// 7-Zip (p7zip), which writes deflate, enhanced deflate, bzip2 and LZMA entries.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace rh::extensions::test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rh-packages-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Text that compresses well but not trivially: lines of words drawn from a fixed seed.
inline std::string compressible_text(std::size_t size, unsigned seed = 7) {
  static const char* kWords[] = {"alpha", "harbour", "reel", "stream", "title", "episode", "season", "plugin"};
  std::mt19937 rng(seed);
  std::string out;
  while (out.size() < size) {
    out += kWords[rng() % 8];
    out += (rng() % 10 == 0) ? '\n' : ' ';
  }
  out.resize(size);
  return out;
}

inline bool have_7z() { return ::access("/usr/bin/7z", X_OK) == 0; }

// Runs 7z with the arguments (no shell), its output discarded; throws when it fails.
inline void run_7z(std::vector<std::string> args, const std::filesystem::path& cwd) {
  args.insert(args.begin(), "7z");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, "/usr/bin/7z", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start 7z");
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("7z failed");
}

// Makes `archive` from the files (name, content) with 7-Zip's ZIP method `method` ("Deflate",
// "Deflate64", "BZip2", "LZMA"), entries in the given order.
inline void make_7z_zip(const std::filesystem::path& archive, const std::string& method,
                        const std::vector<std::pair<std::string, std::string>>& files) {
  TempDir staging;
  std::vector<std::string> args{"a", "-tzip", "-mm=" + method, "-bd", archive.string()};
  for (const auto& [name, content] : files) {
    write_file(staging / name, content);
    args.push_back(name);
  }
  run_7z(std::move(args), staging.path());
}

}  // namespace rh::extensions::test
