#pragma once
// Who listens on a TCP port, read from /proc: the listening sockets of /proc/net/tcp and
// /proc/net/tcp6, then the processes whose descriptors in /proc/*/fd are those sockets.
// Only processes whose descriptors this process may read are seen (its own user's, or all of
// them for root).

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rh::platform {

// One process holding a listening socket on the port. It keeps a pidfd taken before its
// details were read, so a signal sent through it reaches that process and never a later one
// that got the same number.
class PortOwner {
 public:
  PortOwner(pid_t pid, int pidfd, uid_t uid, std::vector<std::string> command_line);
  ~PortOwner();
  PortOwner(PortOwner&& other) noexcept;
  PortOwner& operator=(PortOwner&&) = delete;
  PortOwner(const PortOwner&) = delete;
  PortOwner& operator=(const PortOwner&) = delete;

  pid_t pid() const noexcept { return pid_; }
  uid_t uid() const noexcept { return uid_; }
  // The process's arguments, program first.
  const std::vector<std::string>& command_line() const noexcept { return command_line_; }

  // SIGKILL to this process. False when it could not be sent (already gone, not permitted).
  bool kill() const;

 private:
  pid_t pid_;
  int pidfd_;  // -1 when pidfds are not available; kill() then signals by number
  uid_t uid_;
  std::vector<std::string> command_line_;
};

// The socket inodes of listening sockets on `port` in one /proc/net/tcp or tcp6 table.
std::vector<std::uint64_t> listening_inodes(std::string_view proc_net_tcp, std::uint16_t port);

// Whether anything listens on `port` (IPv4 or IPv6), whoever owns it.
bool has_listener(std::uint16_t port);

// The processes holding listening sockets on `port`, each once, by process number.
std::vector<PortOwner> listening_port_owners(std::uint16_t port);

}  // namespace rh::platform
