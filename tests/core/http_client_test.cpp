/*
 * Exercises http::Client against an in-process HttpTestServer: whole sends, redirects, scheme
 * limits, address encoding, each kind of time-out, cancellation, back-pressure, two hundred
 * concurrent requests, header rules, proxy variables, body caps and connection reuse. Each test
 * registers its server routes first, then builds a client on the fixture's Runtime and drives its
 * Task through run(). run() spawns the task on the runtime's io_context with a cancellation slot
 * and a deadline, so a stuck transfer fails instead of hanging. server_.requests() shows what
 * actually arrived on the wire. FullBacklogListener supplies a connect that never completes, and
 * ScopedEnv sets proxy variables for one test only.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "core/http_client.hpp"
#include "support/http_test_server.hpp"

using namespace std::chrono_literals;
using testing::HasSubstr;

namespace rh {
namespace {

class HttpClientTest : public ::testing::Test {
 protected:
  std::shared_ptr<http::Client> client(http::ClientOptions options = {}) {
    return http::Client::create(rt_, std::move(options));
  }
  // Every test task has a generous deadline so a broken client fails instead of hanging. (Not
  // with_timeout: its `||` waits for one *successful* branch, so a fast failure would only
  // surface as a time-out at the deadline.)
  template <class T>
  T run(Task<T> task, std::chrono::seconds deadline = 60s) {
    // If the deadline passes, the failure is recorded and the cancellation is posted to run on the
    // io_context, where the task runs. If the task still has not finished after 30 s, the process
    // aborts. Returning instead would leave the posted handler holding a reference to `stop` on a
    // finished stack frame.
    asio::cancellation_signal stop;
    auto done = asio::co_spawn(rt_.io(), std::move(task),
                               asio::bind_cancellation_slot(stop.slot(), asio::use_future));
    if (done.wait_for(deadline) != std::future_status::ready) {
      ADD_FAILURE() << "test deadline passed";
      asio::post(rt_.io(), [&] { stop.emit(asio::cancellation_type::all); });
      if (done.wait_for(30s) != std::future_status::ready) {
        std::fprintf(stderr, "test task ignored cancellation\n");
        std::abort();
      }
    }
    // Returns the task's value or rethrows the exception it ended with.
    return done.get();
  }
  http::Response get(http::Client& c, std::string url) { return run(c.send(http::Request(std::move(url)))); }

  Runtime rt_;
  test::HttpTestServer server_;
};

// Polls every 10 ms and returns false once the deadline has passed with the condition still false.
// A condition that is already true returns at once.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds deadline = 30s) {
  auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The route answers 201 with the method and body it received. The header lookup ignores case,
// r.url is the URL as requested, and a 404 comes back as a response rather than an exception.
TEST_F(HttpClientTest, SendsTheRequestAndReadsTheWholeResponse) {
  server_.route("/echo", [](test::Exchange& ex) -> Task<void> {
    test::ServerHeaders headers{{"X-Reply", "yes"}};
    co_await ex.reply(201, ex.request().method + " " + ex.request().body, std::move(headers));
  });
  auto c = client();
  http::Request post("POST", server_.url("/echo?q=1"));
  post.body = "payload";
  auto r = run(c->send(std::move(post)));
  EXPECT_EQ(r.status, 201);
  EXPECT_EQ(r.reason, "Created");
  EXPECT_EQ(r.body, "POST payload");
  EXPECT_EQ(r.header("x-REPLY"), "yes");
  EXPECT_EQ(r.url, server_.url("/echo?q=1"));
  // Bodies stay as sent unless a client asks for decompression.
  EXPECT_FALSE(server_.requests().at(0).header("Accept-Encoding"));

  auto missing = get(*c, server_.url("/missing"));  // an error status is a response
  EXPECT_EQ(missing.status, 404);
}

TEST_F(HttpClientTest, FollowsRedirectsAcrossHostsAndKeepsTheFinalHeaders) {
  server_.route("/start", test::redirect(server_.url("/final", "localhost")));
  server_.route("/final", test::respond(200, "arrived", {{"X-Final", "1"}}));
  auto c = client();

  auto r = get(*c, server_.url("/start"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "arrived");
  EXPECT_EQ(r.url, server_.url("/final", "localhost"));
  EXPECT_EQ(r.header("X-Final"), "1");
  EXPECT_FALSE(r.header("Location"));

  http::Request no_follow(server_.url("/start"));
  no_follow.follow_redirects = false;
  auto stay = run(c->send(std::move(no_follow)));
  EXPECT_EQ(stay.status, 302);
  EXPECT_EQ(stay.header("Location"), server_.url("/final", "localhost"));
}

// A file: URL, and redirects to file: or ftp:, all throw curl's "not supported or disabled" error.
TEST_F(HttpClientTest, FetchesOnlyHttpAndHttps) {
  server_.route("/to-file", test::redirect("file:///etc/passwd"));
  server_.route("/to-ftp", test::redirect("ftp://127.0.0.1:1/x"));
  auto c = client();
  for (std::string url : {std::string("file:///etc/passwd"), server_.url("/to-file"), server_.url("/to-ftp")}) {
    SCOPED_TRACE(url);
    try {
      get(*c, url);
      ADD_FAILURE() << "fetched";
    } catch (const Error& e) {
      EXPECT_THAT(e.what(), HasSubstr("not supported or disabled"));
    }
  }
}

// Every caller's address reaches the server as the URL standard serialises it, and text that
// is no address fails with the parser's reason before any connection.
TEST_F(HttpClientTest, SendsAddressesAsTheWebWritesThem) {
  // Both the raw and the percent-encoded path are routed, so finding a route does not depend on
  // how the server decodes. Only the recorded target shows what was sent.
  server_.route("/a b/\xC3\xA9", test::respond(200, "found"));
  server_.route("/a%20b/%C3%A9", test::respond(200, "found"));
  auto c = client();
  auto r = get(*c, server_.url("/a b/\xC3\xA9?q=x y"));
  EXPECT_EQ(r.status, 200);
  ASSERT_EQ(server_.requests().size(), 1u);
  // Spaces become %20 in path and query, and é's two UTF-8 bytes are percent-encoded.
  EXPECT_EQ(server_.requests().at(0).target, "/a%20b/%C3%A9?q=x%20y");
  try {
    get(*c, "http://exa mple.com/");
    ADD_FAILURE() << "fetched";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("exa mple.com"));
  }
  // The bad host failed before connecting, so the server still has exactly one request.
  EXPECT_EQ(server_.requests().size(), 1u);
}

// A listener whose accept queue is full: the kernel drops further connection attempts, so a
// connect on loopback hangs until the client gives up.
struct FullBacklogListener {
  int listener = -1;
  std::vector<int> fillers;
  std::uint16_t port = 0;

  // Binds to port 0 on loopback with backlog 0, then reads the chosen port back. Four non-blocking
  // connects fill the queue, because nothing ever accepts; non-blocking means the constructor does
  // not wait for them.
  FullBacklogListener() {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener, 0) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("listener setup failed");
    }
    port = ntohs(addr.sin_port);
    for (int i = 0; i < 4; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      fillers.push_back(fd);
    }
  }
  // Once destroyed, the port is free again, which the proxy test uses to get a port nobody listens
  // on.
  ~FullBacklogListener() {
    for (int fd : fillers) ::close(fd);
    ::close(listener);
  }
};

// `connect` aims at the full listener. `/trickle` sends slowly, so the whole-request limit fires,
// whether it comes from the client or from a per-call 300 ms that overrides the client's 60 s.
// `/stall` sends 10 bytes and then nothing, so the stall limit fires. Only the stall message is
// matched exactly.
TEST_F(HttpClientTest, EachTimeoutIsATimeoutErrorWithCurlsText) {
  FullBacklogListener full;
  server_.route("/trickle", test::generated(1 << 20, 100, 50ms));
  server_.route("/stall", test::stall_after(10));
  struct Case {
    const char* name;
    http::ClientOptions options;
    std::string url;
    std::optional<http::Duration> per_call;
    testing::Matcher<std::string> text;
  };
  const Case cases[] = {
      {"connect", {.connect_timeout = 300ms}, "http://127.0.0.1:" + std::to_string(full.port) + "/",
       std::nullopt,  // libcurl words it either way, depending on where the wait ended
       testing::AnyOf(HasSubstr("Connection timeout after"), HasSubstr("Timeout was reached"))},
      {"whole request", {.request_timeout = 300ms}, server_.url("/trickle"), std::nullopt,
       HasSubstr("Operation timed out after")},
      {"whole request, per call", {.request_timeout = 60s}, server_.url("/trickle"), 300ms,
       HasSubstr("Operation timed out after")},
      {"stalled transfer", {.stall_timeout = 300ms}, server_.url("/stall"), std::nullopt,
       testing::Eq("Transfer stalled: no data received for 300 ms")},
  };
  // A fresh client per case keeps options from carrying over. Only TimeoutError is caught, so any
  // other Error escapes and fails the case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto cl = client(c.options);
    try {
      http::Request req(c.url);
      req.timeout = c.per_call;
      run(cl->send(std::move(req)));
      ADD_FAILURE() << "no time-out";
    } catch (const TimeoutError& e) {
      EXPECT_THAT(std::string(e.what()), c.text);
    }
  }
}

// Three ways to stop a transfer that stalls after 10 bytes. After each one the server must see the
// client disconnect, counted one more per case.
TEST_F(HttpClientTest, CancellingAbortsTheTransferMidBody) {
  server_.route("/stall", test::stall_after(10));
  auto c = client();
  struct Case {
    const char* name;
    std::function<Task<void>(http::Client&, std::string)> body;
  };
  const Case cases[] = {
      {"stream dropped",
       [](http::Client& c, std::string url) -> Task<void> {
         // The stream goes out of scope at the end of the task, with the body still unfinished.
         auto s = co_await c.stream(http::Request(url));
         EXPECT_EQ((co_await s->read()).value_or(""), "abcdefghij");
       }},
      {"waiting read cancelled",
       [](http::Client& c, std::string url) -> Task<void> {
         using namespace asio::experimental::awaitable_operators;
         auto s = co_await c.stream(http::Request(url));
         co_await s->read();
         asio::steady_timer timer(co_await asio::this_coro::executor, 200ms);
         // The server sends nothing more, so the timer (index 1) wins. The losing read is
         // cancelled, and the next read reports Cancelled.
         auto r = co_await (s->read() || timer.async_wait(asio::use_awaitable));
         EXPECT_EQ(r.index(), 1u);
         EXPECT_THROW(co_await s->read(), http::Cancelled);
       }},
      {"cancel token",
       [this](http::Client& c, std::string url) -> Task<void> {
         CancelToken token;
         auto before = server_.requests().size();
         // Cancels from another thread 100 ms after the server has recorded the request, while
         // send() is waiting on the stalled body.
         std::thread canceller([&] {
           eventually([&] { return server_.requests().size() > before; });
           std::this_thread::sleep_for(100ms);
           token.cancel();
         });
         bool cancelled = false;
         http::Request req(url);
         req.cancel = token;
         try {
           co_await c.send(std::move(req));
         } catch (const http::Cancelled&) {
           cancelled = true;
         }
         canceller.join();
         EXPECT_TRUE(cancelled);
       }},
  };
  // Counts cumulatively, matching the server's running total of disconnects.
  std::uint64_t disconnects = 0;
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    run(cs.body(*c, server_.url("/stall")));
    ++disconnects;
    EXPECT_TRUE(eventually([&] { return server_.peer_disconnects() == disconnects; }))
        << "the server still holds the connection";
  }
}

// A 1 GiB body is read through a 1 MiB stream buffer. The 500 ms stall limit must not fire while
// the reader itself sleeps 1.5 s. Meanwhile the server must have sent under 64 MiB, and the client
// must hold at most the buffer plus 256 KiB.
TEST_F(HttpClientTest, BackPressureHoldsMemoryFlatOnAHugeBody) {
  constexpr std::uint64_t kTotal = std::uint64_t{1} << 30;
  constexpr std::size_t kBuffer = std::size_t{1} << 20;
  server_.route("/huge", test::generated(kTotal));
  auto c = client({.stall_timeout = 500ms});  // a paused transfer is not a stalled one
  auto task = [&]() -> Task<void> {
    http::Request req(server_.url("/huge"));
    req.stream_buffer = kBuffer;
    auto s = co_await c->stream(std::move(req));
    EXPECT_EQ(s->head().header("Content-Length"), std::to_string(kTotal));
    std::uint64_t got = 0;
    bool content_ok = true;
    // Checks only each chunk's first and last byte against the generated pattern at its offset,
    // keeping a 1 GiB check cheap. `got` is the offset where the next chunk starts.
    auto take = [&](const std::string& chunk) {
      content_ok = content_ok && chunk.front() == test::generated_byte(got) &&
                   chunk.back() == test::generated_byte(got + chunk.size() - 1);
      got += chunk.size();
    };
    take(*co_await s->read());
    // A reader that falls behind: the server is held back, not buffered for.
    co_await sleep_for(1500ms);
    EXPECT_LT(server_.body_bytes_sent(), 64u << 20);
    EXPECT_LE(s->peak_buffered(), kBuffer + (256u << 10));
    while (auto chunk = co_await s->read()) take(*chunk);
    EXPECT_EQ(got, kTotal);
    EXPECT_TRUE(content_ok);
    EXPECT_LE(s->peak_buffered(), kBuffer + (256u << 10));
  };
  run(task(), 600s);
}

// Each handler waits up to 3000 × 10 ms = 30 s for all 200 to arrive, then answers with its query.
// Requests sent one at a time would each wait the full 30 s, and run() would pass its 60 s
// deadline.
TEST_F(HttpClientTest, RunsTwoHundredRequestsAtOnce) {
  constexpr int kCount = 200;
  std::atomic<int> arrived{0};
  // Each answer waits until all requests are in, so they must be in flight together.
  server_.route("/together", [&](test::Exchange& ex) -> Task<void> {
    ++arrived;
    asio::steady_timer timer(ex.executor());
    for (int i = 0; i < 3000 && arrived < kCount; ++i) {
      timer.expires_after(10ms);
      co_await timer.async_wait(asio::use_awaitable);
    }
    co_await ex.reply(200, ex.request().query);
  });
  auto c = client();
  auto one = [&](int i) -> Task<std::string> {
    auto r = co_await c->send(http::Request(server_.url("/together?" + std::to_string(i))));
    co_return r.body;
  };
  auto all = [&]() -> Task<std::vector<std::string>> {
    std::vector<std::future<std::string>> started;
    // Each future is waited on through run_blocking, so the io thread stays free to drive the 200
    // transfers. Bodies are collected in index order, so bodies[i] must equal i.
    for (int i = 0; i < kCount; ++i) started.push_back(asio::co_spawn(rt_.io(), one(i), asio::use_future));
    std::vector<std::string> bodies;
    for (auto& f : started) {
      co_await run_blocking(rt_, [&f] { f.wait(); });
      bodies.push_back(f.get());
    }
    co_return bodies;
  };
  auto bodies = run(all());
  ASSERT_EQ(bodies.size(), std::size_t{kCount});
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(bodies[i], std::to_string(i));
  EXPECT_EQ(arrived.load(), kCount);
}

// Order, a repeated name, an empty value and inner double spaces must all arrive unchanged. Only
// X- headers are compared, because the client adds others.
TEST_F(HttpClientTest, SendsHeadersExactlyAsGivenEmptyValuesIncluded) {
  auto c = client();
  http::Headers sent = {{"X-First", "1"}, {"X-Empty", ""}, {"X-Last", "z  z"}, {"X-First", "2"}};
  get(*c, server_.url("/h"));  // warm up: the same connection, nothing extra
  http::Request req(server_.url("/h"));
  req.headers = sent;
  run(c->send(std::move(req)));
  test::ServerHeaders seen;
  auto requests = server_.requests();
  for (const auto& [name, value] : requests.back().headers) {
    if (name.rfind("X-", 0) == 0) seen.emplace_back(name, value);
  }
  EXPECT_EQ(seen, (test::ServerHeaders{{"X-First", "1"}, {"X-Empty", ""}, {"X-Last", "z  z"}, {"X-First", "2"}}));
}

// A CR/LF in a value, a space in a name, an empty name, a NUL in a value, and a method carrying a
// request line all throw Error before anything reaches the server.
TEST_F(HttpClientTest, RefusesHeadersThatWouldChangeTheRequest) {
  auto c = client();
  const http::Header bad[] = {
      {"X-Split", "a\r\nX-Injected: 1"}, {"Bad Name", "v"}, {"", "v"}, {"X-Nul", std::string("a\0b", 3)}};
  for (const auto& h : bad) {
    SCOPED_TRACE(h.name);
    http::Request req(server_.url("/h"));
    req.headers = {h};
    EXPECT_THROW(run(c->send(std::move(req))), Error);
  }
  EXPECT_THROW(run(c->send(http::Request("GET /x HTTP/1.1\r\n", server_.url("/h")))), Error);
  EXPECT_TRUE(server_.requests().empty());
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  // Saves the prior value, or its absence, each time a name is set. Restoring in reverse order
  // means a name set twice ends at its original value.
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else ::unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// http_proxy points at a live recording proxy and the other variables at a dead port. Loopback, by
// IP or as localhost, goes direct, and the proxy sees nothing. proxied.test is never resolved and
// is answered by the proxy, which shows the variables are read.
TEST_F(HttpClientTest, ProxyVariablesAreIgnoredForLoopback) {
  // http_proxy names a live recording proxy, so the variables are shown to be read at all;
  // the others name a port nobody listens on.
  test::HttpTestServer proxy;
  // Routed by the absolute URL, the target a proxy receives.
  proxy.route("http://proxied.test/x", test::respond(200, "via proxy"));
  std::uint16_t dead = 0;
  {
    FullBacklogListener closed_soon;  // any free port, closed again at once
    dead = closed_soon.port;
  }
  ScopedEnv env;
  env.set("http_proxy", proxy.url(""));
  for (const char* name : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
    env.set(name, "http://127.0.0.1:" + std::to_string(dead));
  }
  env.set("NO_PROXY", "example.invalid");
  server_.route("/direct", test::respond(200, "direct"));
  auto c = client();

  EXPECT_EQ(get(*c, server_.url("/direct")).body, "direct");
  EXPECT_EQ(get(*c, server_.url("/direct", "localhost")).body, "direct");
  EXPECT_TRUE(proxy.requests().empty());
  EXPECT_EQ(get(*c, "http://proxied.test/x").body, "via proxy");  // never resolved: the proxy answers
}

// /1000 has a fixed length of 1000: a cap of 1000 fits and 999 fails. The 1 MiB /chunked body
// fails a 4096-byte cap whether buffered or streamed, and fits a 1 MiB cap when streamed. The
// failure text is exact.
TEST_F(HttpClientTest, BodyCapFailsClearly) {
  server_.route("/1000", test::generated(1000));
  server_.route("/chunked", test::generated(1 << 20, 4096, 0ms, true));
  auto c = client();
  struct Case {
    const char* path;
    std::uint64_t cap;
    bool streaming;
    bool fits;
  };
  const Case cases[] = {{"/1000", 1000, false, true},   {"/1000", 999, false, false},
                        {"/chunked", 4096, false, false}, {"/chunked", 4096, true, false},
                        {"/chunked", 1 << 20, true, true}};
  for (const auto& cs : cases) {
    SCOPED_TRACE(std::string(cs.path) + " cap " + std::to_string(cs.cap) + (cs.streaming ? " streamed" : ""));
    auto fetch = [&]() -> Task<std::uint64_t> {
      http::Request req(server_.url(cs.path));
      req.max_body = cs.cap;
      if (!cs.streaming) co_return (co_await c->send(req)).body.size();
      auto s = co_await c->stream(req);
      std::uint64_t n = 0;
      while (auto chunk = co_await s->read()) n += chunk->size();
      co_return n;
    };
    try {
      auto n = run(fetch());
      EXPECT_TRUE(cs.fits);
      EXPECT_LE(n, cs.cap);
    } catch (const Error& e) {
      EXPECT_FALSE(cs.fits);
      EXPECT_EQ(std::string(e.what()), "response body exceeds " + std::to_string(cs.cap) + " bytes");
    }
  }
}

// Sends a head and ten bytes of a longer body, then closes the connection.
Task<void> reset_after_head(test::Exchange& ex, std::atomic<bool>* done) {
  test::ServerHeaders headers = {{"X-Kind", "partial"}};  // named: see the co_await pitfall
  // Announces 1000 bytes of a 206, sends 10, then closes. `done` is set after the close, so the
  // test knows the connection is gone.
  co_await ex.start(206, std::move(headers), 1000);
  co_await ex.write("0123456789");
  ex.drop();
  *done = true;
}

// A transfer that fails after its head has arrived, before the caller looked: stream() still
// hands over the status and headers, and the failure comes from reading the body. The caller's
// task runs on an io_context of its own that is held back until the failure has happened.
TEST_F(HttpClientTest, StreamHandsOverTheHeadWhenTheBodyFailsLater) {
  // With no cap, any Error from reading is accepted. A cap of 5 is exceeded by the 10 bytes sent.
  std::atomic<bool> reset_sent{false};
  server_.route("/reset", [&reset_sent](test::Exchange& ex) { return reset_after_head(ex, &reset_sent); });
  auto c = client();
  struct Case {
    const char* name;
    std::optional<std::uint64_t> cap;
    const char* error;  // the text of the read's failure; empty: any rh::Error
  };
  const Case cases[] = {{"connection reset mid-body", std::nullopt, ""},
                        {"body over its cap", 5, "response body exceeds 5 bytes"}};
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    reset_sent = false;
    struct Outcome {
      int status = 0;
      std::optional<std::string> kind;
      std::string body;
      std::string error;
    };
    auto fetch = [](http::Client& c, http::Request req) -> Task<Outcome> {
      Outcome out;
      auto s = co_await c.stream(std::move(req));
      out.status = s->head().status;
      out.kind = s->head().header("X-Kind");
      try {
        while (auto chunk = co_await s->read()) out.body += *chunk;
      } catch (const Error& e) {
        out.error = e.what();
      }
      co_return out;
    };
    http::Request req(server_.url("/reset"));
    req.max_body = cs.cap;
    // A private io_context is polled once to start the request, then left idle until the reset has
    // happened and 300 ms have passed. The failure therefore lands before the task reads the head.
    // It then runs in 10 ms slices for up to 30 s.
    asio::io_context io;
    auto keep = asio::make_work_guard(io);
    auto done = asio::co_spawn(io, fetch(*c, std::move(req)), asio::use_future);
    io.poll();  // the request is on its way; the task waits for the head
    ASSERT_TRUE(eventually([&] { return reset_sent.load(); }));
    std::this_thread::sleep_for(300ms);  // time for the transfer to see the reset
    for (int i = 0; i < 3000 && done.wait_for(0s) != std::future_status::ready; ++i) io.run_for(10ms);
    ASSERT_EQ(done.wait_for(0s), std::future_status::ready);
    const Outcome out = done.get();
    EXPECT_EQ(out.status, 206);
    EXPECT_EQ(out.kind, "partial");
    // The body delivered must be a prefix of the 10 bytes sent, and may be empty when the cap
    // fails first.
    EXPECT_THAT(std::string("0123456789"), testing::StartsWith(out.body));
    EXPECT_FALSE(out.error.empty());
    if (*cs.error) {
      EXPECT_EQ(out.error, cs.error);
    }
  }
}

// Five sequential 100 KiB GETs must all go over the server's single connection.
TEST_F(HttpClientTest, SequentialRequestsReuseOneConnection) {
  server_.route("/r", test::generated(100 * 1024));
  auto c = client();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(get(*c, server_.url("/r")).body.size(), 100u * 1024);
  EXPECT_EQ(server_.connections(), 1u);
}

}  // namespace
}  // namespace rh
