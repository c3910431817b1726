#pragma once
// The plain values of the HTTP client: what a client is built with, what one request asks
// for, and what comes back. No libcurl in here; see http_client.hpp for the client itself.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/runtime.hpp"

namespace rh::http {

using Duration = std::chrono::milliseconds;

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};
// In the order they are sent or were received; a name may repeat.
using Headers = std::vector<Header>;

// First value of a header, names compared without regard to case.
std::optional<std::string> find_header(const Headers& headers, std::string_view name);

// Every value of a header, names compared without regard to case, joined in the order they
// came with ", ": the one value of a list header (Content-Encoding, Cache-Control) sent on
// several lines. None when the header is absent.
std::optional<std::string> find_header_list(const Headers& headers, std::string_view name);

// Settings of one client, fixed when it is built. Everything left empty is libcurl's default
// (no time-out, no user agent, no keep-alive probes, connections kept until the server drops
// them).
struct ClientOptions {
  std::optional<std::string> user_agent;
  std::optional<Duration> connect_timeout;
  // The whole request, from connecting to the last body byte.
  std::optional<Duration> request_timeout;
  // No byte received for this long, from the start of the request on, ends the transfer. Time
  // in which a streamed transfer waits for its reader does not count.
  std::optional<Duration> stall_timeout;
  // Off: certificates that fail validation (expired, self-signed, untrusted chain) are
  // accepted. The host name check stays on either way.
  bool verify_certificates = true;
  bool follow_redirects = true;  // at most 10, http and https only
  // TCP keep-alive probes with this idle time and interval (whole seconds).
  std::optional<std::chrono::seconds> tcp_keepalive;
  // Idle connections older than this are not reused (whole seconds).
  std::optional<std::chrono::seconds> idle_connection_lifetime;
  // Off: bodies arrive as the server sent them, so byte ranges stay byte ranges and no
  // Accept-Encoding is sent. On: gzip, deflate, brotli and zstd are asked for and decoded.
  bool decompress = false;
};

// Not an aggregate on purpose: g++ 12 destroys a braced aggregate temporary twice when it
// sits inside a co_await expression (`co_await client->send({.url = u})` corrupts the heap).
// Build a named Request, or a temporary through a constructor: send(http::Request(url)).
struct Request {
  Request() = default;
  explicit Request(std::string url_) : url(std::move(url_)) {}
  Request(std::string method_, std::string url_) : method(std::move(method_)), url(std::move(url_)) {}

  std::string method = "GET";
  std::string url;
  // Sent exactly as given, in this order; an empty value is sent as an empty header.
  Headers headers;
  std::string body;
  // A body longer than this fails the request with "response body exceeds N bytes".
  std::optional<std::uint64_t> max_body;
  // Replaces the client's whole-request time-out for this call.
  std::optional<Duration> timeout;
  // Replaces the client's redirect policy for this call.
  std::optional<bool> follow_redirects;
  // Cancelling it aborts the transfer; the waiting call throws Cancelled.
  std::optional<CancelToken> cancel;
  // Streaming only: bytes held for the reader before the transfer is paused.
  std::size_t stream_buffer = std::size_t{1} << 20;
};

struct Response {
  int status = 0;
  std::string reason;  // the status line's phrase as sent (empty for HTTP/2)
  Headers headers;     // of the final response, after redirects
  std::string body;
  std::string url;     // the effective URL, after redirects

  std::optional<std::string> header(std::string_view name) const {
    return find_header(headers, name);
  }
  std::optional<std::string> header_list(std::string_view name) const {
    return find_header_list(headers, name);
  }
};
// The announced body length (Content-Length: a whole number, blanks around it allowed), if any.
std::optional<std::uint64_t> content_length(const Response& head);


// The transfer was aborted on request (CancelToken, cancelled wait, stream dropped).
class Cancelled : public Error {
 public:
  using Error::Error;
};

// Transfer failures are rh::Error with libcurl's text ("Failed to connect to ..."); every
// time-out (connect, whole request, stall) is an rh::TimeoutError.

}  // namespace rh::http
