/*
 * Runs the bridge's HTTP/1.1 server on the runtime. start binds the socket and spawns an accept
 * loop; each connection gets a session coroutine, which turns each request into an event stream or
 * passes it to respond. respond checks Host, Origin and the token. It sends /invoke/ calls through
 * invoke and call_command to the dispatcher, and serves other GET and HEAD requests from the
 * embedded assets. The coroutines hold shared references to Impl, so it outlives the BridgeServer
 * while they run.
 */
#include "shell/bridge_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>

#include "core/error.hpp"
#include "core/log.hpp"
#include "shell/asset_lookup.hpp"

namespace rh::shell {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using namespace asio::experimental::awaitable_operators;

namespace {

// A body over 64 MiB makes the read fail, and the session ends without a reply.
constexpr std::size_t kBodyLimit = 64u * 1024u * 1024u;
// The longest a read of one request may take; an idle keep-alive connection is then dropped.
constexpr auto kIdleLimit = std::chrono::minutes(10);
constexpr auto kKeepAliveEvery = std::chrono::seconds(15);
constexpr std::string_view kTokenHeader = "X-Bridge-Token";

Response plain(const Request& req, http::status status, std::string text) {
  Response res{status, req.version()};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.set(http::field::cache_control, "no-store");
  res.body() = std::move(text);
  return res;
}

// Drops the query, so "/events?token=abc" gives "/events".
std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

std::optional<std::string_view> header(const Request& req, std::string_view name) {
  auto it = req.find(name);
  if (it == req.end()) return std::nullopt;
  return std::string_view(it->value().data(), it->value().size());
}

}  // namespace

struct BridgeServer::Impl : std::enable_shared_from_this<Impl> {
  Impl(Runtime& rt, std::span<const EmbeddedAsset> a, std::function<void(Invocation)> d, std::string policy)
      : runtime(rt), assets(a), page_policy(std::move(policy)), dispatch(std::move(d)), acceptor(rt.io()) {}

  Runtime& runtime;
  std::span<const EmbeddedAsset> assets;
  std::string page_policy;
  std::function<void(Invocation)> dispatch;
  EventHub hub;
  std::optional<BridgeAccess> access;  // set by start(), read-only afterwards
  tcp::acceptor acceptor;
  std::atomic<bool> stopped{false};

  Task<void> accept_loop();
  Task<void> session(tcp::socket socket);
  Task<Response> respond(const Request& req);
  Task<Response> invoke(const Request& req, std::string command);
  Task<void> serve_events(beast::tcp_stream& stream);
  Task<Reply> call_command(Invocation call);
  bool may_stream_events(const Request& req) const;
};

Task<void> BridgeServer::Impl::accept_loop() {
  auto self = shared_from_this();
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
    if (ec) {
      // Once stop has closed the acceptor the loop ends; any other accept error is skipped so that
      // one failed connection does not stop the server.
      if (stopped || ec == asio::error::operation_aborted) co_return;
      continue;
    }
    asio::co_spawn(runtime.executor(), session(std::move(socket)), asio::detached);
  }
}

Task<void> BridgeServer::Impl::session(tcp::socket socket) {
  auto self = shared_from_this();
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  for (;;) {
    // A parser reads one message, so a new one is made for each request; the buffer keeps any
    // bytes of the next request already read.
    http::request_parser<http::string_body> parser;
    parser.body_limit(kBodyLimit);
    // Only the read is timed; expires_never then lets a slow command or an event stream run
    // without a deadline.
    stream.expires_after(kIdleLimit);
    auto [ec, n] = co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    stream.expires_never();
    Request req = parser.release();
    // Only an accepted event-stream request leaves the loop here; a refused one falls through to
    // respond, which answers 403.
    if (path_of(req.target()) == "/events" && req.method() == http::verb::get && may_stream_events(req)) {
      co_await serve_events(stream);
      co_return;
    }
    Response res = co_await respond(req);
    res.keep_alive(req.keep_alive());
    res.prepare_payload();
    auto [wec, written] = co_await http::async_write(stream, res, asio::as_tuple(asio::use_awaitable));
    if (wec || !res.keep_alive()) break;
  }
  beast::error_code ignored;
  // Half-closes the sending side so the client sees the end of the last response.
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

bool BridgeServer::Impl::may_stream_events(const Request& req) const {
  // A missing Host is checked as an empty string and is therefore refused.
  if (!access->host_allowed(header(req, "Host").value_or(""))) return false;
  if (!access->origin_allowed(header(req, "Origin"))) return false;
  // The query token is used first; the header is read only when the query has none.
  auto token = query_parameter(req.target(), "token");
  if (!token) {
    if (auto h = header(req, kTokenHeader)) token = std::string(*h);
  }
  return token && access->token_matches(*token);
}

Task<Response> BridgeServer::Impl::respond(const Request& req) {
  if (!access->host_allowed(header(req, "Host").value_or("")) || !access->origin_allowed(header(req, "Origin")))
    co_return plain(req, http::status::forbidden, "forbidden");
  const std::string_view path = path_of(req.target());
  // Command calls need POST and the header token; a query token is not accepted here.
  if (path.starts_with("/invoke/")) {
    if (req.method() != http::verb::post) co_return plain(req, http::status::method_not_allowed, "use POST");
    if (!access->token_matches(header(req, kTokenHeader).value_or("")))
      co_return plain(req, http::status::forbidden, "forbidden");
    // Skips the 8 characters of "/invoke/", so "/invoke/get%20x" names the command "get x".
    auto command = decode_path_segment(path.substr(8));
    if (!command) co_return plain(req, http::status::bad_request, "the command name is not a valid path segment");
    co_return co_await invoke(req, std::move(*command));
  }
  // Reached when may_stream_events refused a GET, or for any other method on /events.
  if (path == "/events") co_return plain(req, http::status::forbidden, "forbidden");  // token refused
  if (req.method() != http::verb::get && req.method() != http::verb::head)
    co_return plain(req, http::status::method_not_allowed, "method not allowed");
  std::optional<ServedAsset> asset;
  // A stored asset that fails to decode becomes a 500 carrying the decoder's message.
  try {
    asset = find_asset(assets, path, page_policy);
  } catch (const std::exception& e) {
    co_return plain(req, http::status::internal_server_error, e.what());
  }
  if (!asset) co_return plain(req, http::status::not_found, "not found");
  Response res{http::status::ok, req.version()};
  res.set(http::field::content_type, asset->mime);
  res.set(http::field::cache_control, "no-cache");
  if (!asset->content_security_policy.empty())
    res.set("Content-Security-Policy", asset->content_security_policy);
  if (req.method() == http::verb::get) res.body() = std::move(asset->body);
  else res.content_length(asset->body.size());
  co_return res;
}

Task<Response> BridgeServer::Impl::invoke(const Request& req, std::string command) {
  Invocation call;
  call.command = std::move(command);
  const auto content_type = header(req, "Content-Type").value_or("");
  // An octet-stream body only marks the call as raw bytes and is not parsed.
  if (content_type.starts_with("application/octet-stream")) {
    call.body.raw_bytes = true;
  } else if (!req.body().empty()) {
    auto body = json::try_parse_loose(req.body());
    if (!body) co_return plain(req, http::status::bad_request, "the body is not JSON");
    call.body.json = std::move(*body);
  }
  Reply reply = co_await call_command(std::move(call));
  Response res{http::status::ok, req.version()};
  res.set(http::field::content_type, "application/json");
  res.set(http::field::cache_control, "no-store");
  res.body() = reply.to_json_text();
  co_return res;
}

// Hands the call to the dispatcher and waits for its reply, which may come from any thread.
Task<Reply> BridgeServer::Impl::call_command(Invocation call) {
  auto ex = co_await asio::this_coro::executor;
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Reply)>(
      [this, &call, ex](auto handler) {
        auto h = std::make_shared<decltype(handler)>(std::move(handler));
        auto answered = std::make_shared<std::atomic<bool>>(false);
        call.reply = [h, answered, ex](Reply r) {
          // Only the first reply resumes the coroutine; later calls of the same reply function are
          // ignored.
          if (answered->exchange(true)) return;
          // The reply may come from any thread, so the completion is posted to the session's
          // executor.
          asio::post(ex, [h, r = std::move(r)]() mutable { (*h)(std::move(r)); });
        };
        dispatch(std::move(call));
      },
      asio::use_awaitable);
}

Task<void> BridgeServer::Impl::serve_events(beast::tcp_stream& stream) {
  // Written by hand because the stream has no length; the comment line confirms the stream to the
  // client at once.
  static constexpr std::string_view head =
      "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
      "Connection: close\r\n\r\n: connected\n\n";
  auto ex = co_await asio::this_coro::executor;
  // Subscribing before the head is written means no event published in the meantime is lost.
  auto events = hub.subscribe(ex);
  asio::steady_timer keep_alive(ex);
  try {
    co_await asio::async_write(stream, asio::buffer(head), asio::use_awaitable);
    for (;;) {
      for (const std::string& frame : events->take())
        co_await asio::async_write(stream, asio::buffer(frame), asio::use_awaitable);
      keep_alive.expires_after(kKeepAliveEvery);
      // Whichever finishes first cancels the other; index 1 means 15 seconds passed with no frame.
      auto woke = co_await (events->wait() || keep_alive.async_wait(asio::use_awaitable));
      if (woke.index() == 1) {
        static constexpr std::string_view ping = ": keep-alive\n\n";
        co_await asio::async_write(stream, asio::buffer(ping), asio::use_awaitable);
      }
    }
  } catch (const std::exception&) {
    // The client went away or the server is stopping.
  }
  // Runs after a failed write, so the hub stops queuing frames for a client that has gone.
  hub.unsubscribe(events);
}

BridgeServer::BridgeServer(Runtime& runtime, std::span<const EmbeddedAsset> assets,
                           std::function<void(Invocation)> dispatch, std::string page_policy)
    : impl_(std::make_shared<Impl>(runtime, assets, std::move(dispatch), std::move(page_policy))) {}

BridgeServer::~BridgeServer() { stop(); }

EventHub& BridgeServer::events() noexcept { return impl_->hub; }

std::uint16_t BridgeServer::start(std::uint16_t port, std::string token, std::optional<std::uint16_t> avoid_port) {
  try {
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    // Only a port chosen by the system is checked; an explicit port equal to avoid_port is bound
    // as asked.
    if (port == 0 && avoid_port && impl_->acceptor.local_endpoint().port() == *avoid_port) {
      // The system handed out the engine's port: bind a second listener while the first still
      // holds it (so it gets another port), then let the first go.
      tcp::acceptor again(impl_->acceptor.get_executor());
      again.open(endpoint.protocol());
      again.set_option(tcp::acceptor::reuse_address(true));
      again.bind(endpoint);
      // The first acceptor, now in `again`, is closed when it goes out of scope, after the second
      // one holds a port.
      std::swap(impl_->acceptor, again);
    }
    impl_->acceptor.listen();
  } catch (const std::exception&) {
    rethrow_with(fmt::format("the bridge cannot listen on 127.0.0.1:{}", port));
  }
  const std::uint16_t bound = impl_->acceptor.local_endpoint().port();
  // Set before the accept loop starts, so every request sees it, and built from the bound port
  // rather than a requested 0.
  impl_->access.emplace(std::move(token), bound);
  asio::co_spawn(impl_->acceptor.get_executor(), impl_->accept_loop(), asio::detached);
  return bound;
}

void BridgeServer::stop() {
  // A second stop, including the one in the destructor, does nothing.
  if (impl_->stopped.exchange(true)) return;
  // Closing on the acceptor's executor cancels the pending accept, which ends accept_loop; open
  // sessions are left running.
  asio::post(impl_->acceptor.get_executor(), [impl = impl_] {
    beast::error_code ignored;
    impl->acceptor.close(ignored);
  });
}

}  // namespace rh::shell
