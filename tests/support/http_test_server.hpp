#pragma once
// A real HTTP/1.1 server on 127.0.0.1 (ephemeral port) for tests, built on Beast. It runs on
// its own threads, independent of the Runtime under test. Handlers are routed by exact path;
// each gets an Exchange through which it answers at once, or streams a body piece by piece
// (slowly, stalled, endless, chunked or with a length), or drops the connection.
//
//   test::HttpTestServer server;
//   server.route("/hello", test::respond(200, "hi", {{"Content-Type", "text/plain"}}));
//   server.route("/big", test::generated(1ull << 30));
//   client->send({.url = server.url("/hello")});
//
// It records every request (raw header names and values, in order) and counts accepted
// connections and body bytes written.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace rh::test {

using ServerHeaders = std::vector<std::pair<std::string, std::string>>;

struct ServerRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;
  std::string query;   // after '?', still encoded
  std::string raw_head;   // request line and header lines exactly as received
  ServerHeaders headers;  // names and values as received, in wire order
  std::string body;
  std::uint64_t connection = 0;  // which accepted connection (1, 2, ...) carried it

  std::optional<std::string> header(std::string_view name) const;  // first, any case
};

class HttpTestServer;

// One request being answered. Either reply() once, or start() then write()... then finish().
// A handler that returns without answering gets 404; one that started but did not finish has
// its body ended for it.
class Exchange {
 public:
  Exchange(HttpTestServer& server, boost::asio::ip::tcp::socket& socket, ServerRequest request);

  const ServerRequest& request() const noexcept { return request_; }
  boost::asio::any_io_executor executor();

  boost::asio::awaitable<void> reply(unsigned status, std::string body, ServerHeaders headers = {});
  // With a length the body is sent as is; without one it is sent chunked.
  boost::asio::awaitable<void> start(unsigned status, ServerHeaders headers,
                                     std::optional<std::uint64_t> content_length);
  // Throws when the peer has gone (the server counts it in peer_disconnects()).
  boost::asio::awaitable<void> write(std::string_view data);
  boost::asio::awaitable<void> finish();
  // Closes the connection now, mid-response or not.
  void drop();
  // Waits until the client closes the connection (counted in peer_disconnects()).
  boost::asio::awaitable<void> until_peer_closes();

  bool started() const noexcept { return started_; }
  bool finished() const noexcept { return finished_; }
  bool dropped() const noexcept { return dropped_; }

 private:
  HttpTestServer& server_;
  boost::asio::ip::tcp::socket& socket_;
  ServerRequest request_;
  bool started_ = false;
  bool finished_ = false;
  bool dropped_ = false;
  bool chunked_ = false;
};

using Handler = std::function<boost::asio::awaitable<void>(Exchange&)>;

class HttpTestServer {
 public:
  explicit HttpTestServer(unsigned threads = 2);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // Routes are best added before requests arrive; adding later is safe too.
  void route(std::string path, Handler handler);

  std::uint16_t port() const noexcept { return port_; }
  // "http://127.0.0.1:PORT/path" (or with another host name, e.g. "localhost").
  std::string url(std::string_view path_and_query, std::string_view host = "127.0.0.1") const;

  std::uint64_t connections() const noexcept { return connections_.load(); }
  std::uint64_t body_bytes_sent() const noexcept { return body_bytes_.load(); }
  // Responses cut short because the client went away (failed writes, until_peer_closes).
  std::uint64_t peer_disconnects() const noexcept { return disconnects_.load(); }
  std::vector<ServerRequest> requests() const;

 private:
  friend class Exchange;
  boost::asio::awaitable<void> accept_loop();
  boost::asio::awaitable<void> session(boost::asio::ip::tcp::socket socket, std::uint64_t id);
  Handler find(const std::string& path) const;

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::atomic<std::uint64_t> connections_{0};
  std::atomic<std::uint64_t> body_bytes_{0};
  std::atomic<std::uint64_t> disconnects_{0};
  mutable std::mutex mutex_;
  std::map<std::string, Handler> routes_;  // guarded by mutex_
  std::vector<ServerRequest> requests_;    // guarded by mutex_
  std::vector<std::thread> threads_;
};

// ---- ready-made handlers ----

// A fixed reply.
Handler respond(unsigned status, std::string body, ServerHeaders headers = {});
// A redirect to `location` with status 302 (or the given one).
Handler redirect(std::string location, unsigned status = 302);
// `total` generated bytes ('a'..'z' repeating), with a Content-Length (or chunked), written in
// pieces of `piece` bytes with `pause` between them. Nothing is held in memory but one piece.
Handler generated(std::uint64_t total, std::size_t piece = 64 * 1024,
                  std::chrono::milliseconds pause = {}, bool chunked = false);
// Announces `announced` bytes, sends the first `sent`, then stays silent until the client
// goes away or the server stops.
Handler stall_after(std::uint64_t sent, std::uint64_t announced = 1 << 20);
// The byte at `offset` of a generated() body.
char generated_byte(std::uint64_t offset);

}  // namespace rh::test
