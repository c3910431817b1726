#pragma once
// A small HTTP/1.1 client over a plain socket for talking to the program's loopback servers
// in tests: every header is the test's choice (Host and Origin included), every read has a
// deadline. Also reads server-sent event streams.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rh::test {

struct HttpReply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpRequest {
  std::string method = "GET";
  std::string target = "/";
  // Sent in this order; a "Host" of 127.0.0.1:{port} is added unless one is given.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// One request on a fresh connection ("Connection: close"). Throws on connection failure or
// when no full reply arrives before the deadline.
HttpReply http_send(std::uint16_t port, const HttpRequest& request,
                    std::chrono::milliseconds deadline = std::chrono::seconds(60));

struct SseEvent {
  std::string name;
  std::string data;
};

// An open server-sent event stream.
class SseStream {
 public:
  // Connects and sends the request; status() is known once the header has arrived.
  SseStream(std::uint16_t port, const HttpRequest& request,
            std::chrono::milliseconds deadline = std::chrono::seconds(60));
  ~SseStream();
  SseStream(const SseStream&) = delete;
  SseStream& operator=(const SseStream&) = delete;

  int status() const { return status_; }
  // The next event (comments skipped), or nothing at the deadline or end of stream.
  std::optional<SseEvent> next(std::chrono::milliseconds deadline = std::chrono::seconds(60));

 private:
  bool fill(std::chrono::steady_clock::time_point until);
  int fd_ = -1;
  int status_ = 0;
  std::string buffer_;
};

}  // namespace rh::test
