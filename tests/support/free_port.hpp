#pragma once
// Picking a loopback port for a test's own server or child program.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <stdexcept>

namespace rh::test {

// A port nothing holds at this moment, for a program the test starts later. It is drawn at
// random below the system's ephemeral range (which starts at 32768 here): a port the system
// picks there for another test's own socket, in this process or another one running beside
// it, can then never land on it between this pick and the program's own bind.
inline std::uint16_t free_port() {
  static thread_local std::mt19937 draw{std::random_device{}()};
  std::uniform_int_distribution<int> ports(20000, 32767);
  for (int attempt = 0; attempt < 500; ++attempt) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) break;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(ports(draw)));
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (free) return ntohs(addr.sin_port);
  }
  throw std::runtime_error("no free port");
}

}  // namespace rh::test
