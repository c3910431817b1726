/*
 * Finds which processes listen on a TCP port by reading /proc. The IPv4 and IPv6 socket tables
 * give the inodes of listening sockets on the port. Each numbered /proc entry is then scanned for
 * a descriptor linked to one of those inodes. For each match a pidfd is opened and the match
 * checked again, and only then are the owner's uid and command line read. PortOwner owns that
 * pidfd, closes it on destruction and prefers it over the number when sending SIGKILL.
 */
#include "platform/port_owner.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <utility>

namespace rh::platform {

namespace {

constexpr std::string_view kListenState = "0A";

// A file that cannot be opened reads as empty text, which callers treat as an empty table or no
// arguments.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits on spaces and tabs, and a run of them counts as one separator, so leading padding gives
// no empty field.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// True only when the whole text parses and fits in T: "1F90" in base 16 gives 8080, while "1F90x"
// or an empty text fails.
template <class T>
bool parse_number(std::string_view text, T& out, int base) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// A table that cannot be read adds nothing; the IPv4 inodes come first, then the IPv6 ones.
std::vector<std::uint64_t> all_listening_inodes(std::uint16_t port) {
  std::vector<std::uint64_t> inodes;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    auto found = listening_inodes(read_file(table), port);
    inodes.insert(inodes.end(), found.begin(), found.end());
  }
  return inodes;
}

// Only names that are entirely a positive decimal number count as processes, so "self" or "net" is
// skipped.
bool is_process_dir(const char* name, pid_t& pid) {
  return parse_number(std::string_view(name), pid, 10) && pid > 0;
}

// Whether one of the process's descriptors is one of the sockets.
bool holds_any(pid_t pid, const std::vector<std::uint64_t>& inodes) {
  const std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(fd_dir.c_str());
  if (!dir) return false;
  bool found = false;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    char target[64];
    const std::string link = fd_dir + "/" + entry->d_name;
    // readlink writes no terminator, so only the first n bytes of target are used.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    std::string_view text(target, static_cast<std::size_t>(n));
    constexpr std::string_view kPrefix = "socket:[";
    if (!text.starts_with(kPrefix) || !text.ends_with(']')) continue;
    std::uint64_t inode = 0;
    // "socket:[12345]" leaves "12345" between the brackets, which parses as inode 12345.
    if (!parse_number(text.substr(kPrefix.size(), text.size() - kPrefix.size() - 1), inode, 10)) continue;
    if (std::find(inodes.begin(), inodes.end(), inode) != inodes.end()) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Arguments are NUL-separated: "a\0b\0" gives {"a", "b"} with no empty last entry, and an
// unreadable or empty file gives no arguments.
std::vector<std::string> command_line_of(pid_t pid) {
  const std::string raw = read_file("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.emplace_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// -1 both when the build has no pidfd_open and when the call fails.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

}  // namespace

PortOwner::PortOwner(pid_t pid, int pidfd, uid_t uid, std::vector<std::string> command_line)
    : pid_(pid), pidfd_(pidfd), uid_(uid), command_line_(std::move(command_line)) {}

PortOwner::~PortOwner() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

// The moved-from owner is left with -1, so the descriptor is closed once, by the new owner.
PortOwner::PortOwner(PortOwner&& other) noexcept
    : pid_(other.pid_),
      pidfd_(std::exchange(other.pidfd_, -1)),
      uid_(other.uid_),
      command_line_(std::move(other.command_line_)) {}

// With a pidfd, its result alone decides the answer and there is no retry by number.
bool PortOwner::kill() const {
#ifdef SYS_pidfd_send_signal
  if (pidfd_ >= 0) return ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) == 0;
#endif
  return ::kill(pid_, SIGKILL) == 0;
}

std::vector<std::uint64_t> listening_inodes(std::string_view proc_net_tcp, std::uint16_t port) {
  std::vector<std::uint64_t> inodes;
  std::size_t start = 0;
  bool header = true;
  while (start < proc_net_tcp.size()) {
    std::size_t end = proc_net_tcp.find('\n', start);
    if (end == std::string_view::npos) end = proc_net_tcp.size();
    const std::string_view line = proc_net_tcp.substr(start, end - start);
    start = end + 1;
    // The first line of each table is the column header.
    if (std::exchange(header, false)) continue;
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
    const auto f = fields(line);
    // Ten fields are needed so the inode column f[9] exists; the state is compared as text.
    if (f.size() < 10 || f[3] != kListenState) continue;
    // The local address is hex "ADDR:PORT": "00000000:1F90" gives port 0x1F90, which is 8080.
    const auto colon = f[1].rfind(':');
    if (colon == std::string_view::npos) continue;
    unsigned local_port = 0;
    std::uint64_t inode = 0;
    if (!parse_number(f[1].substr(colon + 1), local_port, 16) || local_port != port) continue;
    // An inode of 0 names no socket.
    if (!parse_number(f[9], inode, 10) || inode == 0) continue;
    inodes.push_back(inode);
  }
  return inodes;
}

bool has_listener(std::uint16_t port) { return !all_listening_inodes(port).empty(); }

std::vector<PortOwner> listening_port_owners(std::uint16_t port) {
  const auto inodes = all_listening_inodes(port);
  std::vector<PortOwner> owners;
  if (inodes.empty()) return owners;

  std::vector<pid_t> pids;
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(proc)) {
      pid_t pid = 0;
      if (is_process_dir(entry->d_name, pid) && holds_any(pid, inodes)) pids.push_back(pid);
    }
    ::closedir(proc);
  }
  // Sorting puts the owners in process-number order; each /proc entry appears once, so each
  // process appears at most once.
  std::sort(pids.begin(), pids.end());

  for (pid_t pid : pids) {
    // Take the pidfd first, then check the number still names a holder of the socket, so
    // the details read below are that process's.
    const int pidfd = open_pidfd(pid);
    if (!holds_any(pid, inodes)) {
      if (pidfd >= 0) ::close(pidfd);
      continue;
    }
    // The owner of /proc/<pid> gives the process's uid; failure means it is gone, and its pidfd is
    // closed.
    struct stat info {};
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &info) != 0) {
      if (pidfd >= 0) ::close(pidfd);
      continue;
    }
    // The pidfd passes to the PortOwner, which closes it.
    owners.emplace_back(pid, pidfd, info.st_uid, command_line_of(pid));
  }
  return owners;
}

}  // namespace rh::platform
