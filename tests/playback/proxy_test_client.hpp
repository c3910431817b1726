#pragma once
// A plain HTTP/1.1 client for the proxy tests: one request per connection, the reply's status,
// header fields (in order, as sent) and body exactly as they came over the wire. Every wait
// has a generous deadline so a broken proxy fails the test instead of hanging it.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime.hpp"

namespace rh::playback::test {

inline constexpr auto kDeadline = std::chrono::seconds(60);

struct RawReply {
  unsigned status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;
  bool complete = false;  // the whole reply arrived before the deadline

  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
      if (n == name) return v;
    }
    return std::nullopt;
  }
  std::size_t count(std::string_view name) const {
    std::size_t n = 0;
    for (const auto& h : headers) n += h.first == name;
    return n;
  }
};

// Splits "HTTP/1.1 200 OK\r\nName: value\r\n...\r\n\r\nbody" (the connection was closed by
// the server, so the body is everything after the head).
inline RawReply parse_raw_reply(const std::string& bytes, bool complete) {
  RawReply reply;
  reply.complete = complete;
  const size_t head_end = bytes.find("\r\n\r\n");
  if (head_end == std::string::npos) return reply;
  const std::string head = bytes.substr(0, head_end);
  reply.body = bytes.substr(head_end + 4);
  size_t line_start = head.find("\r\n");
  const std::string status_line = head.substr(0, line_start);
  if (status_line.size() >= 12) reply.status = static_cast<unsigned>(std::stoul(status_line.substr(9, 3)));
  while (line_start != std::string::npos) {
    const size_t begin = line_start + 2;
    const size_t end = head.find("\r\n", begin);
    const std::string line = head.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    line_start = end;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    reply.headers.emplace_back(std::move(name), std::move(value));
  }
  return reply;
}

// One connection to the proxy, driven step by step (so a test can read part of a body).
class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port) : socket_(io_) {
    socket_.connect({boost::asio::ip::make_address_v4("127.0.0.1"), port});
  }

  void send(const std::string& request_text) { boost::asio::write(socket_, boost::asio::buffer(request_text)); }

  // Reads until at least `total` bytes have arrived in all, the server closes, or the deadline.
  // True when the server closed the connection.
  bool read_until(std::size_t total, std::chrono::steady_clock::duration deadline = kDeadline) {
    bool closed = false;
    auto reader = [&]() -> boost::asio::awaitable<void> {
      char chunk[64 * 1024];
      while (received_.size() < total) {
        auto [ec, n] = co_await socket_.async_read_some(boost::asio::buffer(chunk),
                                                        boost::asio::as_tuple(boost::asio::use_awaitable));
        received_.append(chunk, n);
        if (ec) {
          closed = ec != boost::asio::error::operation_aborted;  // not our own deadline
          co_return;
        }
      }
    };
    auto done = boost::asio::co_spawn(io_, reader(), boost::asio::use_future);
    io_.restart();
    io_.run_for(deadline);
    if (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      socket_.cancel();
      io_.restart();
      io_.run_for(std::chrono::seconds(5));
    }
    return closed;
  }

  // Reads until the head of the reply that starts at `from` and at least `body` bytes of its
  // body have arrived, the server closes, or the deadline. The head's length is not known
  // beforehand, so counting all bytes could stop short of the body. True when the server closed.
  bool read_body_until(std::size_t body, std::size_t from = 0,
                       std::chrono::steady_clock::duration deadline = kDeadline) {
    const auto stop = std::chrono::steady_clock::now() + deadline;
    auto left = [&] { return std::max(stop - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{}); };
    std::size_t head_end;
    while ((head_end = received_.find("\r\n\r\n", from)) == std::string::npos) {
      if (left() == std::chrono::steady_clock::duration{}) return false;
      if (read_until(received_.size() + 1, left())) return true;
    }
    return read_until(head_end + 4 + body, left());
  }

  // Reads to the end of the connection; the reply is marked complete when it ended in time.
  RawReply finish(std::chrono::steady_clock::duration deadline = kDeadline) {
    const bool closed = read_until(SIZE_MAX, deadline);
    return parse_raw_reply(received_, closed);
  }

  const std::string& received() const { return received_; }
  std::uint16_t local_port() const { return socket_.local_endpoint().port(); }
  // Shuts down the sending side only: the proxy reads the end of the request stream, and this
  // side may still read.
  void shutdown_send() { socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_send); }
  // Leaves at once: the connection is reset instead of closed in order.
  void reset() {
    boost::system::error_code ignored;
    socket_.set_option(boost::asio::socket_base::linger(true, 0), ignored);
    socket_.close(ignored);
  }
  void close() {
    boost::system::error_code ignored;
    socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  std::string received_;
};

inline std::string request_text(std::string_view method, std::string_view target, std::uint16_t port,
                                const std::vector<std::pair<std::string, std::string>>& headers = {}) {
  std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                     std::to_string(port) + "\r\nConnection: close\r\n";
  for (const auto& [n, v] : headers) text += n + ": " + v + "\r\n";
  return text + "\r\n";
}

// One request on a fresh connection, read to its end.
inline RawReply raw_request(std::uint16_t port, std::string_view method, std::string_view target,
                            const std::vector<std::pair<std::string, std::string>>& headers = {}) {
  RawConnection connection(port);
  connection.send(request_text(method, target, port, headers));
  RawReply reply = connection.finish();
  EXPECT_TRUE(reply.complete) << method << " " << target << " did not complete";
  return reply;
}

}  // namespace rh::playback::test
