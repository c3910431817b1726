#pragma once
// Shared by the package tests: a temporary folder, files written into it, and archives made by
// 7-Zip (p7zip), which writes deflate, enhanced deflate, bzip2 and LZMA entries.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <cerrno>
#include <cstdint>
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

// A hostile package: one deflate stream of `content`, and `entries` entries of the central
// directory named "{i}/plugin.json" that all point at that one stream.
inline std::string shared_stream_zip(std::size_t entries, const std::string& content) {
  const std::string& zeros = content;
  std::string deflated(compressBound(static_cast<uLong>(zeros.size())) + 64, '\0');
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);  // raw deflate, as ZIP stores it
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
  z.avail_in = static_cast<uInt>(zeros.size());
  z.next_out = reinterpret_cast<Bytef*>(deflated.data());
  z.avail_out = static_cast<uInt>(deflated.size());
  deflate(&z, Z_FINISH);
  deflated.resize(z.total_out);
  deflateEnd(&z);
  const auto crc = static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(zeros.data()), zeros.size()));

  auto put16 = [](std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  auto put32 = [&](std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
  };
  std::string zip;
  put32(zip, 0x04034b50);
  put16(zip, 20), put16(zip, 0), put16(zip, 8), put16(zip, 0), put16(zip, 0);
  put32(zip, crc), put32(zip, static_cast<std::uint32_t>(deflated.size()));
  put32(zip, static_cast<std::uint32_t>(zeros.size()));
  put16(zip, 1), put16(zip, 0);
  zip += "a";
  zip += deflated;
  const std::size_t directory_at = zip.size();
  for (std::size_t i = 0; i < entries; ++i) {
    const std::string name = std::to_string(i) + "/plugin.json";
    put32(zip, 0x02014b50);
    put16(zip, 20), put16(zip, 20), put16(zip, 0), put16(zip, 8), put16(zip, 0), put16(zip, 0);
    put32(zip, crc), put32(zip, static_cast<std::uint32_t>(deflated.size()));
    put32(zip, static_cast<std::uint32_t>(zeros.size()));
    put16(zip, static_cast<std::uint32_t>(name.size())), put16(zip, 0), put16(zip, 0), put16(zip, 0), put16(zip, 0);
    put32(zip, 0), put32(zip, 0);  // attributes; every local header offset is 0
    zip += name;
  }
  const std::size_t directory_size = zip.size() - directory_at;
  put32(zip, 0x06054b50);
  put16(zip, 0), put16(zip, 0);
  put16(zip, static_cast<std::uint32_t>(entries)), put16(zip, static_cast<std::uint32_t>(entries));
  put32(zip, static_cast<std::uint32_t>(directory_size)), put32(zip, static_cast<std::uint32_t>(directory_at));
  put16(zip, 0);
  return zip;
}

}  // namespace rh::extensions::test
