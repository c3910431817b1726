#include "playback/proxy_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/status.hpp>

#include <array>
#include <chrono>
#include <optional>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "core/error.hpp"
#include "core/log.hpp"
#include "playback/proxy_client.hpp"
#include "playback/proxy_query.hpp"
#include "playback/proxy_relay.hpp"
#include "playback/proxy_reply.hpp"
#include "playback/proxy_token.hpp"
#include "playback/proxy_url.hpp"

namespace rh::playback {

namespace {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// Proxy URLs carry whole upstream URLs and header maps in their query, so request heads may
// be long; requests to this server have no business carrying large bodies.
constexpr std::uint32_t kMaxRequestHeadBytes = 1024 * 1024;
constexpr std::uint64_t kMaxRequestBodyBytes = 64 * 1024;

constexpr std::string_view kStreamPath = "/proxy/stream";
constexpr std::string_view kHealthPath = "/health";
constexpr std::string_view kVary = "origin, access-control-request-method, access-control-request-headers";

using Request = bhttp::request<bhttp::string_body>;

ProxyReply health_reply() {
  ProxyReply reply;
  reply.headers.emplace_back("content-type", "text/plain; charset=utf-8");
  reply.body = "OK";
  return reply;
}

ProxyReply query_rejected_reply(std::string_view message) {
  ProxyReply reply;
  reply.status = 400;
  reply.headers.emplace_back("content-type", "text/plain; charset=utf-8");
  reply.body = "Failed to deserialize query string: " + std::string(message);
  return reply;
}

bool token_accepted(const ProxyState& state, const std::vector<std::string>& tokens) {
  return tokens.size() == 1 && proxy_token_matches(state.token, tokens.front());
}

Task<ProxyReply> stream_route(const Request& request, std::string_view query, const ProxyState& state) {
  QueryDecodeResult decoded = decode_proxy_query(query);
  if (!token_accepted(state, decoded.tokens)) co_return empty_reply(403);
  if (auto* message = std::get_if<std::string>(&decoded.query)) co_return query_rejected_reply(*message);
  std::optional<std::string> range;
  if (auto it = request.find(bhttp::field::range); it != request.end()) range = std::string(it->value());
  co_return co_await proxy_stream(state, std::get<ProxyStreamQuery>(decoded.query), range);
}

// The routes and the cross-origin layer around them.
Task<ProxyReply> route(const Request& request, const ProxyState& state) {
  const std::string_view target = request.target();
  const size_t question = target.find('?');
  const std::string_view path = target.substr(0, question);
  const std::string_view query = question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
  const auto method = request.method();

  ProxyReply reply;
  if (method == bhttp::verb::options) {
    reply.headers.emplace_back("access-control-allow-methods", "GET,HEAD,OPTIONS");
    reply.headers.emplace_back("access-control-allow-headers", "*");
  } else if (path != kStreamPath && path != kHealthPath) {
    reply = empty_reply(404);
  } else if (method != bhttp::verb::get && method != bhttp::verb::head) {
    reply = empty_reply(405);
    reply.headers.emplace_back("allow", "GET,HEAD");
  } else if (path == kHealthPath) {
    reply = health_reply();
  } else {
    try {
      reply = co_await stream_route(request, query, state);
    } catch (const std::exception&) {
      reply = empty_reply(500);  // a reply that could not be assembled
    }
  }
  reply.set_header("access-control-allow-origin", "*");
  if (auto* vary = reply.find_header("vary")) {
    reply.set_header("vary", *vary + ", " + std::string(kVary));
  } else {
    reply.headers.emplace_back("vary", std::string(kVary));
  }
  co_return reply;
}

bool safe_header_text(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Every reply head begins with these bytes, whatever its status: they may go out before the
// reply is known (see wait_for_peer_gone).
constexpr std::string_view kReplyStart = "HTTP/1.1 ";

// Once the client has sent its end of file, how long the source of a streamed body may keep
// the writer waiting before the reply is given up (see wait_for_peer_gone).
constexpr std::chrono::seconds kSilentSourceAfterClientEof{3};

// How far the reply to the request in progress has gone out. The writer of the reply and the
// watch on the client share it; both run on the connection's strand.
struct ReplyProgress {
  bool writing = false;        // the writer has begun: nobody else writes to the socket now
  std::size_t start_sent = 0;  // bytes of kReplyStart already sent ahead of the reply
  // Set while the writer waits for the next piece of a streamed body: since when.
  std::optional<std::chrono::steady_clock::time_point> awaiting_source_since;
};

std::string reply_head(const ProxyReply& reply, bool keep_alive) {
  std::string head = std::string(kReplyStart) + std::to_string(reply.status) + " ";
  head += bhttp::obsolete_reason(static_cast<bhttp::status>(reply.status));
  head += "\r\n";
  for (const auto& [name, value] : reply.headers) {
    if (!safe_header_text(name) || !safe_header_text(value)) continue;
    head += name;
    head += ": ";
    head += value;
    head += "\r\n";
  }
  if (!reply.stream) head += "content-length: " + std::to_string(reply.body_view().size()) + "\r\n";
  if (!keep_alive) head += "connection: close\r\n";
  head += "\r\n";
  return head;
}

std::optional<std::uint64_t> declared_length(const ProxyReply& reply) {
  const std::string* text = reply.find_header("content-length");
  if (!text || text->empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : *text) {
    if (c < '0' || c > '9' || n > (UINT64_MAX - 9) / 10) return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

// Writes the reply; false when the connection cannot carry another request (a write failed,
// or a streamed body ended early or without a declared length).
Task<bool> write_reply(tcp::socket& socket, ProxyReply& reply, bool head_only, bool keep_alive,
                       ReplyProgress& progress) {
  progress.writing = true;
  const auto length = reply.stream ? declared_length(reply) : std::nullopt;
  if (reply.stream && !length) keep_alive = false;  // the end of the body is the end of the connection
  const std::string head = reply_head(reply, keep_alive);
  const std::string_view unsent = std::string_view(head).substr(progress.start_sent);
  if (!reply.stream) {
    // The head and a held body go out in one write.
    const std::string_view body = head_only ? std::string_view{} : reply.body_view();
    const std::array<asio::const_buffer, 2> buffers = {asio::buffer(unsent.data(), unsent.size()),
                                                        asio::buffer(body.data(), body.size())};
    auto [ec, n] = co_await asio::async_write(socket, buffers, use_tuple);
    co_return !ec && keep_alive;
  }
  auto [ec, n] = co_await asio::async_write(socket, asio::buffer(unsent.data(), unsent.size()), use_tuple);
  if (ec) co_return false;
  if (head_only) co_return keep_alive;
  std::uint64_t sent = 0;
  while (!length || sent < *length) {
    std::string_view chunk;
    progress.awaiting_source_since = std::chrono::steady_clock::now();
    try {
      chunk = co_await reply.stream->next_chunk();
    } catch (const std::exception&) {
      co_return false;  // the source failed: the reply ends early
    }
    progress.awaiting_source_since.reset();
    if (chunk.empty()) break;
    if (length) chunk = chunk.substr(0, static_cast<size_t>(std::min<std::uint64_t>(chunk.size(), *length - sent)));
    std::tie(ec, n) = co_await asio::async_write(socket, asio::buffer(chunk.data(), chunk.size()), use_tuple);
    if (ec) co_return false;
    sent += chunk.size();
  }
  co_return keep_alive && length && sent == *length;
}

Task<void> write_bad_request(tcp::socket& socket) {
  static constexpr std::string_view kReply =
      "HTTP/1.1 400 Bad Request\r\ncontent-length: 0\r\nconnection: close\r\n\r\n";
  co_await asio::async_write(socket, asio::buffer(kReply), use_tuple);
}

// Keep-alive probes on a quiet connection: the first after 5 s of silence, then every 5 s.
void keep_probing(tcp::socket& socket) {
  boost::system::error_code ignored;
  socket.set_option(asio::socket_base::keep_alive(true), ignored);
  const int idle = 5, interval = 5, count = 3;
  (void)::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  (void)::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  (void)::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

// After the client's end of file: completes when the connection fails or hangs up, or when
// the writer has waited kSilentSourceAfterClientEof on the source of a streamed body.
Task<void> wait_for_error_or_silent_source(tcp::socket& socket, const ReplyProgress& progress) {
  using namespace asio::experimental::awaitable_operators;
  using Clock = std::chrono::steady_clock;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (true) {
    const auto since = progress.awaiting_source_since;
    timer.expires_at((since ? *since : Clock::now()) + kSilentSourceAfterClientEof);
    auto woken = co_await (socket.async_wait(tcp::socket::wait_error, use_tuple) || timer.async_wait(use_tuple));
    if (woken.index() == 0) co_return;  // the connection failed or hung up
    const auto waiting = progress.awaiting_source_since;
    if (waiting && Clock::now() - *waiting >= kSilentSourceAfterClientEof) co_return;
  }
}

// Completes when the client has gone (the connection reset or failed), or after its end of
// file on a silent source (below), so that a relay waiting on its source is abandoned with it.
// Data waiting on the socket (a pipelined request) is left for the next read; the watch then
// ends only by cancellation.
//
// An end of file is ambiguous. A client that only shut down its sending side after its request
// still reads, and gets its answer. A client that closed (a player seeking, switching source or
// stopping) reads nothing more, but its system answers any new data with a reset, and only new
// data: so when nothing of the reply has gone out yet, the fixed start of every reply head goes
// out at once. A closed client's reset then ends the relay, and with it the upstream fetch,
// about one round trip after the close; a client that only half-closed takes those bytes as the
// start of its answer. Once the reply is being written, its own writes draw the reset (and the
// first one that fails ends the reply). A client that half-closes and leaves later is still
// found by keep-alive probes once its system drops the connection.
//
// A streamed body whose source falls silent after the head has gone out leaves nothing to write
// that could draw the reset, and keep-alive probes are answered by a closed client's system
// until it drops the connection (about a minute). So after the client's end of file the writer
// waits on a silent source for kSilentSourceAfterClientEof at most, counted from when it began
// to wait: a player that leaves while its source stalls costs that much, or a round trip when
// the source had already been silent that long. A half-closed client keeps its answer unless
// its source falls silent that long (its reply then ends early, as when the source fails).
Task<void> wait_for_peer_gone(tcp::socket& socket, ReplyProgress& progress) {
  boost::system::error_code ec;
  socket.non_blocking(true, ec);  // the peek and the send below must never block the strand
  if (ec) co_return;
  bool done_sending = false;
  while (true) {
    std::tie(ec) = co_await socket.async_wait(tcp::socket::wait_read, use_tuple);
    if (ec) co_return;
    char byte = 0;
    const size_t n = socket.receive(asio::buffer(&byte, 1), tcp::socket::message_peek, ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) continue;  // woken for nothing
    done_sending = ec == asio::error::eof || (!ec && n == 0);                       // end of file
    if (ec && !done_sending) co_return;                                             // reset
    break;                                                                          // or a pipelined request
  }
  if (done_sending) {
    if (!progress.writing) {
      // A full send buffer (a previous reply still unread) sends nothing now; what it holds
      // draws the reset instead.
      progress.start_sent = socket.send(asio::buffer(kReplyStart), 0, ec);
      if (ec && ec != asio::error::would_block && ec != asio::error::try_again) co_return;  // gone already
    }
    keep_probing(socket);
    co_await wait_for_error_or_silent_source(socket, progress);
    co_return;
  }
  asio::steady_timer forever(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
  co_await forever.async_wait(use_tuple);
}

Task<bool> answer(tcp::socket& socket, const Request& request, const ProxyState& state, ReplyProgress& progress) {
  ProxyReply reply = co_await route(request, state);
  co_return co_await write_reply(socket, reply, request.method() == bhttp::verb::head, request.keep_alive(),
                                 progress);
}

// One connection, on a strand of its own: requests are answered one after the other, and the
// client's leaving ends the request in progress. After a client's end of file the request in
// progress is still answered; the next read then ends the connection.
Task<void> serve_connection(tcp::socket socket, std::shared_ptr<const ProxyState> state) {
  using namespace asio::experimental::awaitable_operators;
  beast::flat_buffer buffer;
  while (true) {
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(kMaxRequestHeadBytes);
    parser.body_limit(kMaxRequestBodyBytes);
    auto [ec, n] = co_await bhttp::async_read(socket, buffer, parser, use_tuple);
    if (ec) {
      if (ec != bhttp::error::end_of_stream && ec != asio::error::eof &&
          ec != asio::error::connection_reset && ec != asio::error::operation_aborted) {
        co_await write_bad_request(socket);
      }
      break;
    }
    const Request request = parser.release();
    ReplyProgress progress;
    auto outcome = co_await (answer(socket, request, *state, progress) || wait_for_peer_gone(socket, progress));
    if (outcome.index() != 0 || !std::get<0>(outcome)) break;
  }
  boost::system::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
}

// Accepts connections until the listener fails; each connection runs as its own task.
Task<void> serve_stream_proxy(tcp::acceptor acceptor, std::shared_ptr<const ProxyState> state) {
  const auto executor = co_await asio::this_coro::executor;
  while (true) {
    // Each connection gets a strand of its own, for its socket and its task.
    auto strand = asio::make_strand(executor);
    auto [ec, socket] = co_await acceptor.async_accept(strand, use_tuple);
    if (ec) {
      // Running out of descriptors or a connection aborted before it was accepted passes;
      // anything else ends the server.
      if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
          ec == asio::error::connection_aborted || ec == asio::error::no_memory) {
        co_await sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      throw boost::system::system_error(ec);
    }
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    asio::co_spawn(strand, serve_connection(std::move(socket), state), asio::detached);
  }
}

// A listener on 127.0.0.1 at a port the system chooses, but never `avoid`: when the system
// hands that one out, a second listener is bound while the first still holds it (so it cannot
// get the same port), and the first is dropped.
tcp::acceptor bind_loopback_avoiding(asio::io_context& io, std::optional<std::uint16_t> avoid) {
  auto bind_any = [&io] {
    tcp::acceptor acceptor(io);
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
    acceptor.open(endpoint.protocol());
    acceptor.bind(endpoint);
    return acceptor;
  };
  tcp::acceptor first = bind_any();
  if (!avoid || first.local_endpoint().port() != *avoid) return first;
  return bind_any();
}

}  // namespace

std::shared_ptr<ProxyState> start_stream_proxy(Runtime& runtime, StreamProxyOptions options) {
  tcp::acceptor acceptor = bind_loopback_avoiding(runtime.io(), options.avoid_port);
  acceptor.listen(asio::socket_base::max_listen_connections);

  auto state = std::make_shared<ProxyState>();
  state->port = acceptor.local_endpoint().port();
  state->client = make_proxy_client(runtime);
  state->token = options.token.empty() ? make_proxy_token() : std::move(options.token);

  auto router_state = std::make_shared<const ProxyState>(*state);
  asio::co_spawn(runtime.io(), serve_stream_proxy(std::move(acceptor), std::move(router_state)),
                 [](std::exception_ptr e) {
                   if (e) log::err("[Proxy] Server error: {}", describe(e));
                 });
  log::out("[Proxy] High-performance M3U8 proxy active on 127.0.0.1:{}", state->port);
  return state;
}

std::string proxied_player_url(const ProxyState& proxy, std::string_view source_url,
                               std::string_view headers_text) {
  return proxy_stream_url(proxy.port, source_url, headers_text, proxy.token);
}

}  // namespace rh::playback
