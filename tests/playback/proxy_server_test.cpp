/*
 * Checks the local stream proxy end to end by sending raw HTTP requests to its loopback port. The
 * fixture starts a proxy with the fixed token "secret-token" and keeps the startup banner. It also
 * keeps a local origin server, whose request log shows whether the proxy forwarded anything. The
 * tests cover the health route, cross-origin preflight, unknown methods and paths, token checks
 * and query parsing, plus the token and player-URL helpers.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "playback/proxy_server.hpp"
#include "playback/proxy_token.hpp"
#include "playback/proxy_url.hpp"
#include "proxy_test_client.hpp"
#include "support/http_test_server.hpp"

namespace rh::playback {
namespace {

using test::raw_request;

// The Vary value expected on every reply that passes through the cross-origin layer, including
// errors, so caches key on the preflight request headers.
constexpr std::string_view kVary = "origin, access-control-request-method, access-control-request-headers";

class ProxyServer : public ::testing::Test {
 protected:
  // Capture has to wrap start_stream_proxy so its banner lands in start_output. GetCapturedStdout
  // also ends the capture, so later test output is not swallowed.
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    proxy = start_stream_proxy(rt, {.token = "secret-token"});
    start_output = ::testing::internal::GetCapturedStdout();
  }

  Runtime rt{2};
  rh::test::HttpTestServer origin;
  // Members are destroyed in reverse order, so the proxy goes down before the origin server and
  // the runtime it runs on.
  std::shared_ptr<ProxyState> proxy;
  std::string start_output;
};

TEST_F(ProxyServer, ListensOnLoopbackAndPrintsItsPort) {
  // A port of 0 would mean no socket was bound; the banner must name the same port the state
  // reports.
  ASSERT_NE(proxy->port, 0);
  EXPECT_EQ(start_output,
            "[Proxy] High-performance M3U8 proxy active on 127.0.0.1:" + std::to_string(proxy->port) + "\n");
  EXPECT_EQ(proxy->token, "secret-token");
}

TEST_F(ProxyServer, HealthAnswersOkWithoutToken) {
  auto get = raw_request(proxy->port, "GET", "/health");
  EXPECT_EQ(get.status, 200u);
  EXPECT_EQ(get.body, "OK");
  EXPECT_EQ(get.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(get.header("access-control-allow-origin"), "*");
  EXPECT_EQ(get.header("vary"), kVary);

  // HEAD sends the GET headers without the body: a content-length of 2 still matches the "OK" that
  // GET returns.
  auto head = raw_request(proxy->port, "HEAD", "/health");
  EXPECT_EQ(head.status, 200u);
  EXPECT_EQ(head.body, "");
  EXPECT_EQ(head.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(head.header("content-length"), "2");
  EXPECT_EQ(head.header("access-control-allow-origin"), "*");
}

TEST_F(ProxyServer, PreflightIsAnsweredByTheCrossOriginLayer) {
  // The loop runs twice, once for a bare OPTIONS and once for a real preflight with Origin. Both
  // get the same answer.
  for (auto headers : {std::vector<std::pair<std::string, std::string>>{},
                       {{"Origin", "http://page.example"}, {"Access-Control-Request-Method", "GET"}}}) {
    auto reply = raw_request(proxy->port, "OPTIONS", "/proxy/stream?url=http%3A%2F%2F127.0.0.1%2Fx.m3u8", headers);
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(reply.header("access-control-allow-origin"), "*");
    EXPECT_EQ(reply.header("access-control-allow-methods"), "GET,HEAD,OPTIONS");
    EXPECT_EQ(reply.header("access-control-allow-headers"), "*");
    EXPECT_EQ(reply.header("vary"), kVary);
  }
  // An empty origin log proves that OPTIONS never reaches the stream handler, even with a
  // valid-looking url.
  EXPECT_TRUE(origin.requests().empty());
}

TEST_F(ProxyServer, OtherMethodsAndPaths) {
  auto post = raw_request(proxy->port, "POST", "/health");
  // Allow lists only GET and HEAD, even though OPTIONS is answered by the cross-origin layer.
  EXPECT_EQ(post.status, 405u);
  EXPECT_EQ(post.header("allow"), "GET,HEAD");
  EXPECT_EQ(post.header("access-control-allow-origin"), "*");
  EXPECT_EQ(post.header("vary"), kVary);
  EXPECT_EQ(post.body, "");

  auto missing = raw_request(proxy->port, "GET", "/nothing/here");
  EXPECT_EQ(missing.status, 404u);
  EXPECT_EQ(missing.body, "");
  EXPECT_EQ(missing.header("access-control-allow-origin"), "*");
}

TEST_F(ProxyServer, StreamRouteRequiresTheToken) {
  const std::string url = encode_url_component(origin.url("/a.m3u8"));
  origin.route("/a.m3u8", rh::test::respond(200, "#EXTM3U\n"));
  // Each of these fails: no token, a wrong one, one character too long, the right value given
  // twice, and an empty one. A repeated token is refused even when both copies match.
  for (std::string query : {"url=" + url, "url=" + url + "&token=wrong", "url=" + url + "&token=secret-tokenX",
                            "url=" + url + "&token=secret-token&token=secret-token", "url=" + url + "&token="}) {
    auto reply = raw_request(proxy->port, "GET", "/proxy/stream?" + query);
    EXPECT_EQ(reply.status, 403u) << query;
    EXPECT_EQ(reply.body, "") << query;
    EXPECT_EQ(reply.header("access-control-allow-origin"), "*");
  }
  // A rejected token must stop the request before any fetch from the origin.
  EXPECT_TRUE(origin.requests().empty());

  // The same url with the exact token is fetched once, so the refusals above came from the token
  // alone.
  auto allowed = raw_request(proxy->port, "GET", "/proxy/stream?url=" + url + "&token=secret-token");
  EXPECT_EQ(allowed.status, 200u);
  EXPECT_EQ(origin.requests().size(), 1u);
}

TEST_F(ProxyServer, MalformedQueriesAreRejected) {
  struct Case {
    std::string query;
    unsigned status;
    std::string body;
  };
  // Query-parsing failures carry a text message; a url that is empty or not absolute gets a 400
  // with an empty body.
  const std::vector<Case> cases = {
      {"token=secret-token", 400, "Failed to deserialize query string: missing field `url`"},
      {"url=a&url=b&token=secret-token", 400, "Failed to deserialize query string: duplicate field `url`"},
      {"url=http%3A%2F%2Fh%2F&headers=1&headers=2&token=secret-token", 400,
       "Failed to deserialize query string: duplicate field `headers`"},
      {"url=relative%2Fpath.m3u8&token=secret-token", 400, ""},
      {"url=&token=secret-token", 400, ""},
  };
  for (const auto& c : cases) {
    auto reply = raw_request(proxy->port, "GET", "/proxy/stream?" + c.query);
    EXPECT_EQ(reply.status, c.status) << c.query;
    EXPECT_EQ(reply.body, c.body) << c.query;
    // Content-type is checked only when an error message is expected.
    if (!c.body.empty()) {
      EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
    }
  }
}

// Without the variable, each call makes a new 32-character token. An empty value counts as unset.
// The variable is removed at the end so later tests start clean.
TEST(ProxyToken, RandomPerProcessUnlessTheEnvironmentFixesIt) {
  ::unsetenv("REELHARBOUR_PROXY_TOKEN");
  const std::string a = make_proxy_token();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, make_proxy_token());
  ::setenv("REELHARBOUR_PROXY_TOKEN", "fixed", 1);
  EXPECT_EQ(make_proxy_token(), "fixed");
  ::setenv("REELHARBOUR_PROXY_TOKEN", "", 1);
  EXPECT_EQ(make_proxy_token().size(), 32u);
  ::unsetenv("REELHARBOUR_PROXY_TOKEN");

  EXPECT_TRUE(proxy_token_matches("abc", "abc"));
  EXPECT_FALSE(proxy_token_matches("abc", "abd"));
  EXPECT_FALSE(proxy_token_matches("abc", "ab"));
  // Two empty strings never match, so an empty token can never authorise a request.
  EXPECT_FALSE(proxy_token_matches("", ""));
}

TEST(ProxyPlayerUrl, CarriesTheEncodedSourceHeadersAndToken) {
  ProxyState state;
  state.port = 52000;
  state.token = "t";
  // The url and headers are percent-encoded (space to %20, slash to %2F, braces and quotes too),
  // while the token is appended as is.
  EXPECT_EQ(proxied_player_url(state, "x/a b.m3u8", R"({"Referer":"r"})"),
            "http://127.0.0.1:52000/proxy/stream?url=x%2Fa%20b.m3u8&headers=%7B%22Referer%22%3A%22r%22%7D&token=t");
  EXPECT_EQ(proxied_player_url(state, "u.m3u8", "{}"), "http://127.0.0.1:52000/proxy/stream?url=u.m3u8&headers=%7B%7D&token=t");
}

}  // namespace
}  // namespace rh::playback
