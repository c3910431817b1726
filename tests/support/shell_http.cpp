/*
 * Implements a blocking HTTP/1.1 client over loopback sockets. http_send and SseStream both
 * connect, write the whole request with send_request, and then call read_more until take_head can
 * cut the status line and headers off the buffer. After that, http_send reads a body by
 * Content-Length or to end of stream, while SseStream keeps the connection open and splits the
 * later bytes into events. Every read in one call works against a single overall deadline.
 */
#include "support/shell_http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace rh::test {

namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

int connect_loopback(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    throw std::runtime_error("connect to 127.0.0.1:" + std::to_string(port) + " failed");
  }
  return fd;
}

void send_request(int fd, std::uint16_t port, const HttpRequest& req, bool close_after) {
  std::string text = req.method + " " + req.target + " HTTP/1.1\r\n";
  bool has_host = false;
  for (auto& [k, v] : req.headers) {
    if (iequals(k, "Host")) has_host = true;
    text += k + ": " + v + "\r\n";
  }
  // A Host header is added only when the caller gave none in any letter case, so a test can send a
  // Host of its own.
  if (!has_host) text += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  if (close_after) text += "Connection: close\r\n";
  // Content-Length is sent for any body and for every POST, so an empty POST carries
  // "Content-Length: 0".
  if (!req.body.empty() || req.method == "POST") text += "Content-Length: " + std::to_string(req.body.size()) + "\r\n";
  text += "\r\n" + req.body;
  size_t sent = 0;
  while (sent < text.size()) {
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE; short
    // sends go on from the offset reached.
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send failed");
    sent += static_cast<size_t>(n);
  }
}

// Reads more bytes into `buffer`; false at end of stream or deadline.
bool read_more(int fd, std::string& buffer, Clock::time_point until) {
  pollfd p{fd, POLLIN, 0};
  // The poll timeout is worked out again from the shared deadline on each call, so a series of
  // reads stays within it.
  if (poll(&p, 1, remaining_ms(until)) <= 0) return false;
  char buf[8192];
  ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  if (n <= 0) return false;
  buffer.append(buf, static_cast<size_t>(n));
  return true;
}

// Parses the status line and headers at the front of `buffer`; removes them.
std::optional<HttpReply> take_head(std::string& buffer) {
  auto end = buffer.find("\r\n\r\n");
  if (end == std::string::npos) return std::nullopt;
  HttpReply reply;
  std::string head = buffer.substr(0, end);
  // Bytes after the blank line stay in the buffer as the start of the body or of the event stream.
  buffer.erase(0, end + 4);
  auto first_nl = head.find("\r\n");
  std::string status_line = head.substr(0, first_nl);
  // The status is the three characters after the first space, so "HTTP/1.1 404 Not Found" gives
  // 404.
  reply.status = std::stoi(status_line.substr(status_line.find(' ') + 1, 3));
  size_t pos = first_nl == std::string::npos ? head.size() : first_nl + 2;
  while (pos < head.size()) {
    auto nl = head.find("\r\n", pos);
    if (nl == std::string::npos) nl = head.size();
    std::string line = head.substr(pos, nl - pos);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      // Only leading spaces are trimmed from a value. Names keep their case, and repeated headers
      // are all kept in order.
      value.erase(0, value.find_first_not_of(' '));
      reply.headers.emplace_back(line.substr(0, colon), value);
    }
    pos = nl + 2;
  }
  return reply;
}

}  // namespace

std::optional<std::string> HttpReply::header(std::string_view name) const {
  for (auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

HttpReply http_send(std::uint16_t port, const HttpRequest& request, std::chrono::milliseconds deadline) {
  const auto until = Clock::now() + deadline;
  int fd = connect_loopback(port);
  std::string buffer;
  try {
    send_request(fd, port, request, true);
    std::optional<HttpReply> reply;
    while (!(reply = take_head(buffer))) {
      if (!read_more(fd, buffer, until)) throw std::runtime_error("no reply header before the deadline");
    }
    // With Content-Length, the body is exactly that many bytes and any extra bytes are dropped.
    // Without it, the body is whatever arrives before the server closes or the deadline passes,
    // and neither case is an error.
    if (auto length = reply->header("Content-Length")) {
      const size_t want = std::stoul(*length);
      while (buffer.size() < want)
        if (!read_more(fd, buffer, until)) throw std::runtime_error("reply body cut short");
      reply->body = buffer.substr(0, want);
    } else {
      while (read_more(fd, buffer, until)) {
      }
      reply->body = buffer;
    }
    close(fd);
    return *reply;
  } catch (...) {
    close(fd);
    throw;
  }
}

SseStream::SseStream(std::uint16_t port, const HttpRequest& request, std::chrono::milliseconds deadline) {
  const auto until = Clock::now() + deadline;
  fd_ = connect_loopback(port);
  // No "Connection: close" is sent here, because the stream must stay open after the header.
  send_request(fd_, port, request, false);
  std::optional<HttpReply> head;
  while (!(head = take_head(buffer_))) {
    if (!read_more(fd_, buffer_, until)) throw std::runtime_error("no event stream header before the deadline");
  }
  // Only the status is kept from the head; any event bytes already read stay in buffer_ for next.
  status_ = head->status;
}

SseStream::~SseStream() {
  if (fd_ >= 0) close(fd_);
}

std::optional<SseEvent> SseStream::next(std::chrono::milliseconds deadline) {
  const auto until = Clock::now() + deadline;
  for (;;) {
    auto end = buffer_.find("\n\n");
    while (end == std::string::npos) {
      if (!read_more(fd_, buffer_, until)) return std::nullopt;
      end = buffer_.find("\n\n");
    }
    std::string block = buffer_.substr(0, end);
    buffer_.erase(0, end + 2);
    SseEvent event;
    bool any = false;
    size_t pos = 0;
    // The loop also runs when pos equals the size, so the last line of a block is read even though
    // it has no newline.
    while (pos <= block.size()) {
      auto nl = block.find('\n', pos);
      if (nl == std::string::npos) nl = block.size();
      std::string line = block.substr(pos, nl - pos);
      // Only "event: " and "data: " lines with exactly one space are read; a later data line
      // replaces an earlier one.
      if (line.starts_with("event: ")) event.name = line.substr(7), any = true;
      else if (line.starts_with("data: ")) event.data = line.substr(6), any = true;
      pos = nl + 1;
    }
    // A block with neither field, such as a ": keepalive" comment, is skipped and the next block
    // is read.
    if (any) return event;
  }
}

}  // namespace rh::test
