#pragma once
// The HTTP client every service uses for outbound requests (libcurl underneath).
//
// A Client is built once per service with its options and shared by everyone who sends through
// it; its requests share one connection cache. Requests run on the client's own transfer
// thread, many at once; their results come back on the awaiting task's executor.
//
//   auto client = http::Client::create(runtime, {.request_timeout = 35s});
//   http::Response r = co_await client->send(http::Request("http://127.0.0.1:45732/health"));
//
//   http::Request req(segment_url);
//   req.headers = {{"Range", "bytes=1000-"}};
//   auto body = co_await client->stream(std::move(req));
//   while (auto chunk = co_await body->read()) file.write(*chunk);
//
// Only http and https are fetched, redirects included. Proxies come from the environment
// (http_proxy, HTTPS_PROXY, ALL_PROXY, NO_PROXY), but 127.0.0.1, localhost and ::1 never go
// through one. Failures are rh::Error with libcurl's text; time-outs are rh::TimeoutError;
// aborted transfers are http::Cancelled. A status of 4xx or 5xx is a response, not an error.
//
// A Client must be dropped before the Runtime whose tasks use it.

#include <memory>
#include <optional>
#include <string>

#include "core/http_types.hpp"
#include "core/runtime.hpp"

namespace rh::http {

namespace detail {
class Transfer;
class TransferLoop;
}  // namespace detail

// The body of one response, read piece by piece. Dropping it aborts an unfinished transfer.
class BodyStream {
 public:
  explicit BodyStream(std::shared_ptr<detail::Transfer> transfer);
  ~BodyStream();
  BodyStream(const BodyStream&) = delete;
  BodyStream& operator=(const BodyStream&) = delete;

  // Status, reason, headers and effective URL; the body is left empty.
  const Response& head() const noexcept { return head_; }

  // The bytes that arrived since the last call (waits for some); nullopt once the body is
  // complete. Throws the transfer's error. Only one read at a time. Cancelling the wait aborts
  // the transfer.
  Task<std::optional<std::string>> read();
  // The same into `out`, which is emptied first; false (and `out` empty) once the body is
  // complete. The storage of `out` goes back to the transfer to receive the next bytes, so a
  // reader that keeps one string reads a whole body without allocating.
  Task<bool> read_into(std::string& out);

  // Most bytes held for the reader at any moment: at most the request's stream_buffer plus one
  // network read, however slowly the reader reads.
  std::size_t peak_buffered() const;

 private:
  std::shared_ptr<detail::Transfer> transfer_;
  Response head_;
};

class Client {
 public:
  // Throws rh::Error when libcurl cannot be set up. Results are delivered on the executor of
  // each awaiting task (normally the runtime's); the client must not outlive the runtime.
  static std::shared_ptr<Client> create(Runtime& runtime, ClientOptions options = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  const ClientOptions& options() const noexcept { return options_; }

  // Sends the request and returns the whole response. Cancelling the wait aborts the transfer.
  Task<Response> send(Request request);

  // Sends the request and returns once the final response's status and headers are in; the
  // body follows through the stream. The transfer pauses while the reader is behind by more
  // than request.stream_buffer bytes. Throws only when no head arrived (or the call was
  // cancelled); a failure after the head is thrown by the body's read().
  Task<std::unique_ptr<BodyStream>> stream(Request request);

 private:
  explicit Client(ClientOptions options);
  std::shared_ptr<detail::Transfer> begin(Request request, bool streaming);

  const ClientOptions options_;
  std::shared_ptr<detail::TransferLoop> loop_;
};

}  // namespace rh::http
