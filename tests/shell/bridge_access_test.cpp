// Who may use the headless bridge, what it serves, and how it ends.

#include <algorithm>
#include <gtest/gtest.h>
#include <signal.h>

#include "support/shell_bridge_process.hpp"

namespace rh::test {
namespace {

// Every test of the suite talks to one bridge process, started in SetUpTestSuite and destroyed in
// TearDownTestSuite, so it keeps state between tests.
class BridgeAccessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bridge_ = new BridgeProcess({program_binary(), "--bridge"}); }
  static void TearDownTestSuite() {
    delete bridge_;
    bridge_ = nullptr;
  }
  static BridgeProcess* bridge_;

  // Only the headers vary: the method, the get_proxy_port target and the {} body are fixed, so
  // each change of status comes from the headers alone.
  static HttpRequest invoke_request(std::vector<std::pair<std::string, std::string>> headers) {
    HttpRequest req;
    req.method = "POST";
    req.target = "/invoke/get_proxy_port";
    req.headers = std::move(headers);
    req.body = "{}";
    return req;
  }
  static std::string own(const char* host) { return std::string(host) + ":" + std::to_string(bridge_->port()); }
};
BridgeProcess* BridgeAccessTest::bridge_ = nullptr;

TEST_F(BridgeAccessTest, CommandCallsNeedTheToken) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
  };
  // A right token is not enough on its own: a Host or Origin naming another host or port, no port,
  // or the literal null origin still gets 403.
  const Case cases[] = {
      {"no token", {}, 403},
      {"wrong token", {{"X-Bridge-Token", "test-token-0123456788"}}, 403},
      {"token prefix", {{"X-Bridge-Token", "test-token"}}, 403},
      {"right token", {{"X-Bridge-Token", kBridgeTestToken}}, 200},
      {"localhost host", {{"X-Bridge-Token", kBridgeTestToken}, {"Host", own("localhost")}}, 200},
      {"own origin", {{"X-Bridge-Token", kBridgeTestToken}, {"Origin", "http://" + own("127.0.0.1")}}, 200},
      {"foreign host", {{"X-Bridge-Token", kBridgeTestToken}, {"Host", own("evil.example")}}, 403},
      {"host without port", {{"X-Bridge-Token", kBridgeTestToken}, {"Host", "127.0.0.1"}}, 403},
      {"foreign origin", {{"X-Bridge-Token", kBridgeTestToken}, {"Origin", "http://evil.example"}}, 403},
      {"null origin", {{"X-Bridge-Token", kBridgeTestToken}, {"Origin", "null"}}, 403},
      {"other port origin", {{"X-Bridge-Token", kBridgeTestToken}, {"Origin", "http://127.0.0.1:1"}}, 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(bridge_->send(invoke_request(c.headers)).status, c.status);
  }
}

// A default-built request carries no token yet gets the HTML page, the same body as /index.html,
// while a foreign Host or Origin is refused even here.
TEST_F(BridgeAccessTest, AssetsNeedNoTokenButTheOwnHost) {
  HttpRequest page;
  HttpReply reply = bridge_->send(page);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type").value_or(""), "text/html");
  EXPECT_NE(reply.body.find("<html"), std::string::npos);
  page.target = "/index.html";
  EXPECT_EQ(bridge_->send(page).body, reply.body);

  HttpRequest missing;
  missing.target = "/assets/none.js";
  EXPECT_EQ(bridge_->send(missing).status, 404);

  HttpRequest foreign;
  foreign.headers = {{"Host", own("evil.example")}};
  EXPECT_EQ(bridge_->send(foreign).status, 403);
  foreign.headers = {{"Origin", "http://evil.example"}};
  EXPECT_EQ(bridge_->send(foreign).status, 403);

  // The request keeps its default method, not the POST of invoke_request, so even with the right
  // token the route answers 405.
  HttpRequest wrong_method;
  wrong_method.target = "/invoke/get_proxy_port";
  wrong_method.headers = {{"X-Bridge-Token", kBridgeTestToken}};
  EXPECT_EQ(bridge_->send(wrong_method).status, 405);
}

// The stream takes its token from the query string as token=, and each case opens its own
// SseStream and reads only its status.
TEST_F(BridgeAccessTest, EventStreamNeedsTheToken) {
  const std::pair<std::string, int> cases[] = {
      {"/events", 403},
      {"/events?token=wrong", 403},
      {std::string("/events?token=") + kBridgeTestToken, 200},
  };
  for (const auto& [target, status] : cases) {
    SCOPED_TRACE(target);
    HttpRequest req;
    req.target = target;
    SseStream stream(bridge_->port(), req);
    EXPECT_EQ(stream.status(), status);
  }
  HttpRequest foreign;
  foreign.target = std::string("/events?token=") + kBridgeTestToken;
  foreign.headers = {{"Origin", "http://evil.example"}};
  EXPECT_EQ(SseStream(bridge_->port(), foreign).status(), 403);
}

// A termination signal ends the program through the exit path, with status 0.
TEST(BridgeExit, SignalsEndTheProgramThroughTheExitPath) {
  // Each signal gets a fresh process, since the previous one has ended; the exit must be status 0
  // with the stopped line printed.
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    BridgeProcess bridge({program_binary(), "--bridge"});
    bridge.child().signal(sig);
    EXPECT_EQ(bridge.child().wait(), 0);
    EXPECT_NE(bridge.child().drain_stdout().find("[Bridge] stopped"), std::string::npos);
  }
}

TEST(BridgeStart, PrintsTheWindowHandleLineAndTheChosenPort) {
  BridgeProcess bridge({program_binary(), "--bridge"});
  const auto& lines = bridge.child().lines();
  // Two lines make lines.end() - 1 a valid bound: the window-handle line is sought among all lines
  // but the last, and the last must be the listening line carrying the port and token.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(std::find(lines.begin(), lines.end() - 1, "[Player] main_window.hwnd() succeeded: HWND(0x0), raw i64: 0"),
            lines.end() - 1);
  EXPECT_EQ(lines.back(), "[Bridge] listening on http://127.0.0.1:" + std::to_string(bridge.port()) +
                              "/#token=" + kBridgeTestToken);
}

TEST(BridgeStart, BadPortArgumentIsRefused) {
  // 70000 is above 65535, the largest TCP port, so the argument is refused and the program exits
  // with status 2.
  ChildProcess child({program_binary(), "--bridge", "--bridge-port", "70000"}, {});
  EXPECT_EQ(child.wait(), 2);
}

}  // namespace
}  // namespace rh::test
