/*
 * Serves HTTP/1.1 to tests from a loopback acceptor: one coroutine accepts sockets and spawns a
 * session coroutine per connection, and these run on as many threads as the constructor starts,
 * all on the same io_context. A session reads each request head as raw bytes, records the parsed
 * request under the mutex, and picks the handler by exact path. It then lets the handler answer
 * through an Exchange bound to the socket. After the handler, the session sends a 404 or ends the
 * body where the handler did not, then loops for the next request on a kept-alive connection. The
 * connection, body byte and disconnect counters are atomics, because sessions on different threads
 * update them.
 */
#include "support/http_test_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>

namespace rh::test {
namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using Task = asio::awaitable<void>;

namespace {
// Awaited operations return (error_code, result) tuples instead of throwing, so each caller checks
// the error itself and chooses between counting it, throwing, or ending quietly.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

template <class Fields>
void add_headers(Fields& fields, const ServerHeaders& headers) {
  // insert rather than set, so a repeated name stays as separate fields in the given order.
  for (const auto& [name, value] : headers) fields.insert(name, value);
}

// "Name: value" lines after the request line, in order; values without surrounding blanks.
ServerHeaders parse_raw_headers(std::string_view head) {
  ServerHeaders out;
  auto trim = [](std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
  };
  // Starts at the first CRLF so the request line is skipped. For "GET / HTTP/1.1\r\nHost:
  // a\r\n\r\n" (27 bytes), pos is 14, the line is "Host: a" and gives ("Host", "a"), and the final
  // empty line is skipped.
  std::size_t pos = head.find("\r\n");
  // Stops when the CRLF found is the last two bytes of the head, since no line can follow it.
  while (pos != std::string_view::npos && pos + 2 < head.size()) {
    std::size_t start = pos + 2;
    pos = head.find("\r\n", start);
    // With no further CRLF, npos as length takes the rest of the head as the last line.
    std::string_view line = head.substr(start, pos == std::string_view::npos ? pos : pos - start);
    auto colon = line.find(':');
    // pos has already moved past this line, so continue cannot loop forever; blank lines and lines
    // without a colon are dropped.
    if (line.empty() || colon == std::string_view::npos) continue;
    out.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
  }
  return out;
}
}  // namespace

std::optional<std::string> ServerRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    // Compares names without regard to case and returns the first match in wire order; nullopt
    // when no header has that name.
    if (boost::beast::iequals(n, name)) return v;
  }
  return std::nullopt;
}

// ---- Exchange ----

Exchange::Exchange(HttpTestServer& server, tcp::socket& socket, ServerRequest request)
    : server_(server), socket_(socket), request_(std::move(request)) {}

asio::any_io_executor Exchange::executor() { return socket_.get_executor(); }

// Always sends a Content-Length equal to the body size, so a reply is never chunked; for HEAD the
// length is announced but no body bytes are written or counted.
Task Exchange::reply(unsigned status, std::string body, ServerHeaders headers) {
  co_await start(status, std::move(headers), body.size());
  if (request_.method != "HEAD") co_await write(body);
  co_await finish();
}

Task Exchange::start(unsigned status, ServerHeaders headers, std::optional<std::uint64_t> length) {
  // Set before the write, so a failed head still counts as started and the session does not try a
  // 404 on the same socket.
  started_ = true;
  // The 11 is Beast's version number for HTTP/1.1.
  http::response<http::empty_body> res{static_cast<http::status>(status), 11};
  add_headers(res, headers);
  if (length) {
    res.content_length(*length);
  } else {
    // Without a length the body goes out with chunked transfer encoding; chunked_ makes write()
    // frame each piece and finish() send the closing chunk.
    res.chunked(true);
    chunked_ = true;
  }
  // Only the head is serialized here; body bytes go straight to the socket in write(), which is
  // why the body type is empty_body.
  http::response_serializer<http::empty_body> sr{res};
  auto [ec, n] = co_await http::async_write_header(socket_, sr, kTuple);
  // The throw unwinds the handler; the session catches it and ends the connection.
  if (ec) {
    ++server_.disconnects_;
    dropped_ = true;
    throw boost::system::system_error(ec);
  }
}

Task Exchange::write(std::string_view data) {
  // Returning here also keeps chunked mode from sending a zero-size chunk, which in chunked
  // encoding marks the end of the body.
  if (data.empty()) co_return;
  boost::system::error_code ec;
  if (chunked_) {
    std::tie(ec, std::ignore) =
        co_await asio::async_write(socket_, http::make_chunk(asio::buffer(data)), kTuple);
  } else {
    std::tie(ec, std::ignore) = co_await asio::async_write(socket_, asio::buffer(data), kTuple);
  }
  if (ec) {
    ++server_.disconnects_;
    dropped_ = true;
    throw boost::system::system_error(ec);
  }
  // Counts payload bytes only, after a successful write, without headers or chunk framing.
  server_.body_bytes_ += data.size();
}

Task Exchange::finish() {
  // Can be called any number of times: the handler may finish, and the session calls it again
  // afterwards.
  if (finished_) co_return;
  finished_ = true;
  if (chunked_) {
    auto [ec, n] = co_await asio::async_write(socket_, http::make_chunk_last(), kTuple);
    // A failed last chunk only marks the exchange dropped; it neither throws nor counts as a
    // disconnect.
    if (ec) dropped_ = true;
  }
}

void Exchange::drop() {
  boost::system::error_code ec;
  // Errors are ignored, since the socket may already be closed. The close is not counted in
  // peer_disconnects(); the session sees dropped() and ends.
  socket_.shutdown(tcp::socket::shutdown_both, ec);
  socket_.close(ec);
  dropped_ = true;
}

Task Exchange::until_peer_closes() {
  char scratch[4096];
  for (;;) {
    // Anything the client sends is read and thrown away. The loop ends only on a read error, such
    // as end of file when the client closes.
    auto [ec, n] = co_await socket_.async_read_some(asio::buffer(scratch), kTuple);
    if (ec) break;
  }
  ++server_.disconnects_;
  dropped_ = true;
}

// ---- server ----

HttpTestServer::HttpTestServer(unsigned threads)
    : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
  // The acceptor was bound to port 0, so the system chose the port; it is read back for port() and
  // url().
  port_ = acceptor_.local_endpoint().port();
  asio::co_spawn(io_, accept_loop(), asio::detached);
  // At least one thread even for threads == 0. With several threads, sessions run at the same
  // time, which is why routes_ and requests_ take the mutex.
  for (unsigned i = 0; i < std::max(1u, threads); ++i) threads_.emplace_back([this] { io_.run(); });
}

HttpTestServer::~HttpTestServer() {
  // stop() makes run() return on every thread; coroutines still waiting are not resumed, so
  // stalled handlers end here too.
  io_.stop();
  for (auto& t : threads_) t.join();
}

void HttpTestServer::route(std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  // A second route for the same path replaces the first.
  routes_[std::move(path)] = std::move(handler);
}

Handler HttpTestServer::find(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = routes_.find(path);
  // Returns a copy made under the lock, so a route() call that replaces the entry cannot pull the
  // handler away mid-request; an empty Handler means no route.
  return it == routes_.end() ? Handler{} : it->second;
}

std::string HttpTestServer::url(std::string_view path_and_query, std::string_view host) const {
  // path_and_query is appended as given, so it must begin with '/'.
  return "http://" + std::string(host) + ":" + std::to_string(port_) + std::string(path_and_query);
}

std::vector<ServerRequest> HttpTestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

Task HttpTestServer::accept_loop() {
  for (;;) {
    auto [ec, socket] = co_await acceptor_.async_accept(kTuple);
    // Only an aborted accept ends the loop; any other accept error is skipped and accepting goes
    // on.
    if (ec == asio::error::operation_aborted) co_return;
    if (ec) continue;
    // Turns off Nagle's algorithm so small pieces and heads go out without delay.
    socket.set_option(tcp::no_delay(true));
    // Connection ids count up from 1 in accept order and become ServerRequest::connection.
    asio::co_spawn(io_, session(std::move(socket), ++connections_), asio::detached);
  }
}

Task HttpTestServer::session(tcp::socket socket, std::uint64_t id) {
  // Holds bytes past the end of one request, which the next loop iteration parses first.
  std::string pending;  // bytes received and not yet parsed
  for (;;) {
    // The head is read first as bytes, so the headers are seen as sent (Beast's field list
    // groups repeated names), then the same bytes go through Beast's parser.
    auto [hec, head_size] = co_await asio::async_read_until(socket, asio::dynamic_buffer(pending), "\r\n\r\n", kTuple);
    // Any error, including the client closing between requests, ends the session; the socket
    // closes when the coroutine ends.
    if (hec) co_return;
    ServerRequest req;
    // head_size includes the terminating blank line, so raw_head ends with "\r\n\r\n".
    req.raw_head = pending.substr(0, head_size);
    req.headers = parse_raw_headers(req.raw_head);

    boost::beast::flat_buffer buffer;
    // pending may already hold part of the body too; copying all of it lets the parser consume
    // these bytes before it reads more from the socket.
    buffer.commit(asio::buffer_copy(buffer.prepare(pending.size()), asio::buffer(pending)));
    pending.clear();
    http::request_parser<http::string_body> parser;
    // Bodies above 64 MiB make the read fail, which ends the session without a reply.
    parser.body_limit(64 << 20);
    auto [ec, n] = co_await http::async_read(socket, buffer, parser, kTuple);
    if (ec) co_return;
    pending = boost::beast::buffers_to_string(buffer.data());  // a pipelined next request
    const auto& msg = parser.get();

    req.method = std::string(msg.method_string());
    req.target = std::string(msg.target());
    auto q = req.target.find('?');
    req.path = req.target.substr(0, q);
    // query excludes the '?' itself and stays empty when the target has none.
    if (q != std::string::npos) req.query = req.target.substr(q + 1);
    req.body = msg.body();
    req.connection = id;
    {
      std::lock_guard lock(mutex_);
      // Recorded before the handler runs, so requests() shows it even when the handler stalls or
      // the client goes away.
      requests_.push_back(req);
    }

    Handler handler = find(req.path);  // kept here: the handler's coroutine uses its captures
    Exchange ex(*this, socket, std::move(req));
    // Unrouted paths get 404, and a started body that was left open is ended here.
    try {
      if (handler) co_await handler(ex);
      if (!ex.started() && !ex.dropped()) co_await ex.reply(404, "");
      if (!ex.dropped()) co_await ex.finish();
    } catch (const std::exception&) {
      co_return;  // the client went away mid-response
    }
    // Shutting down only the send side lets the client read to the end and see end of file; the
    // socket closes when the coroutine returns.
    if (ex.dropped() || !msg.keep_alive()) {
      boost::system::error_code ignored;
      socket.shutdown(tcp::socket::shutdown_send, ignored);
      co_return;
    }
  }
}

// ---- ready-made handlers ----

Handler respond(unsigned status, std::string body, ServerHeaders headers) {
  // Status, body and headers are copied into the lambda and copied again for each reply, so one
  // handler can serve any number of requests.
  return [=](Exchange& ex) -> Task { co_await ex.reply(status, body, headers); };
}

Handler redirect(std::string location, unsigned status) {
  return [=](Exchange& ex) -> Task {
    ServerHeaders headers{{"Location", location}};  // (g++ 12 rejects braced lists in co_await)
    co_await ex.reply(status, std::string("redirecting"), std::move(headers));
  };
}

// For example, offset 27 gives 27 % 26 = 1, so 'b'.
char generated_byte(std::uint64_t offset) { return static_cast<char>('a' + offset % 26); }

namespace {
// 'a'..'z' repeated; a piece at offset o is a view starting at o % 26.
const std::string& pattern() {
  // 1 MiB plus 26 bytes, so a view starting at any offset 0..25 still has a full 1 MiB piece after
  // it.
  static const std::string text = [] {
    std::string s;
    for (std::size_t i = 0; i < (std::size_t{1} << 20) + 26; ++i) s += generated_byte(i);
    return s;
  }();
  return text;
}
}  // namespace

Handler generated(std::uint64_t total, std::size_t piece, std::chrono::milliseconds pause, bool chunked) {
  // Keeps each piece between 1 byte and 1 MiB, the most the pattern can provide from any start
  // offset.
  piece = std::clamp<std::size_t>(piece, 1, std::size_t{1} << 20);
  return [=](Exchange& ex) -> Task {
    ServerHeaders headers{{"Content-Type", "application/octet-stream"}};
    // chunked passes no length, which makes start() use chunked encoding.
    co_await ex.start(200, std::move(headers), chunked ? std::nullopt : std::optional<std::uint64_t>(total));
    // HEAD gets only the head; the session then calls finish().
    if (ex.request().method == "HEAD") co_return;
    const std::string& text = pattern();
    asio::steady_timer timer(ex.executor());
    for (std::uint64_t sent = 0; sent < total;) {
      auto n = static_cast<std::size_t>(std::min<std::uint64_t>(piece, total - sent));
      // The view starts at sent % 26 so the bytes match generated_byte(): after 100 bytes, 100 %
      // 26 = 22 and the next byte is 'w'.
      co_await ex.write(std::string_view(text).substr(sent % 26, n));
      sent += n;
      // No pause follows the last piece, so the body ends as soon as it is written.
      if (pause.count() > 0 && sent < total) {
        timer.expires_after(pause);
        co_await timer.async_wait(asio::use_awaitable);
      }
    }
  };
}

Handler stall_after(std::uint64_t sent, std::uint64_t announced) {
  return [=](Exchange& ex) -> Task {
    co_await ex.start(200, ServerHeaders{}, announced);
    std::string head;
    // Built with generated_byte(), so these are the same first bytes a generated() body would
    // have; all `sent` bytes are held in memory at once.
    for (std::uint64_t i = 0; i < sent; ++i) head += generated_byte(i);
    co_await ex.write(head);
    // The body is never completed. After the client leaves, dropped() is set, so the session shuts
    // the connection down instead of finishing.
    co_await ex.until_peer_closes();
  };
}

}  // namespace rh::test
