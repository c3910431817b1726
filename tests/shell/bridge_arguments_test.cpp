// Argument reading and dispatch of the command table, through the real program in headless
// bridge mode.

#include <gtest/gtest.h>

#include <memory>

#include "support/shell_bridge_process.hpp"

namespace rh::test {
namespace {

// One bridge process serves the whole suite, started in SetUpTestSuite and destroyed in
// TearDownTestSuite.
class BridgeArguments : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bridge_ = new BridgeProcess({program_binary(), "--bridge"}); }
  static void TearDownTestSuite() {
    delete bridge_;
    bridge_ = nullptr;
  }
  static BridgeProcess* bridge_;
};
BridgeProcess* BridgeArguments::bridge_ = nullptr;

// One expected refusal: the command as written in the URL path segment, possibly percent-encoded,
// the raw JSON body sent, and the exact error text.
struct Rejection {
  const char* command;
  const char* body;
  const char* error;
};

// Names are looked up exactly after percent-decoding, so load%5Fmedia reaches load_media and
// plugin%3Aopener%7Copen_url reaches plugin:opener|open_url; then keys are read in a fixed order
// per command, provider before url for load_media, and only the first failing key is reported. For
// example, 3000000000 is above 2147483647, the largest i32, so episodeNum fails after malId 1 has
// read.
TEST_F(BridgeArguments, RejectsWithTheExactText) {
  const Rejection cases[] = {
      // Names are compared exactly; names the front-end calls but the table lacks.
      {"load_media_details", "{}", "Command load_media_details not found"},
      {"extract_episode_links", "{}", "Command extract_episode_links not found"},
      {"Load_Media", "{}", "Command Load_Media not found"},
      {"LOAD_MEDIA", "{}", "Command LOAD_MEDIA not found"},
      // Names arrive percent-encoded as one path segment.
      {"load%5Fmedia", "{}",
       "invalid args `provider` for command `load_media`: command load_media missing required key provider"},
      {"plugin%3Aopener%7Copen_url", R"({"url":"file:///etc/passwd"})", "Not allowed to open url file:///etc/passwd"},
      {"plugin%3Aopener%7Copen_url", R"x({"url":"javascript:alert(1)"})x", "Not allowed to open url javascript:alert(1)"},
      // Missing keys, in reading order.
      {"load_media", R"({"provider":"p"})",
       "invalid args `url` for command `load_media`: command load_media missing required key url"},
      {"load_media", "{}",
       "invalid args `provider` for command `load_media`: command load_media missing required key provider"},
      {"get_anime_skip", R"({"episodeNum":"x"})",
       "invalid args `malId` for command `get_anime_skip`: command get_anime_skip missing required key malId"},
      {"get_watch_history", "{}",
       "invalid args `limit` for command `get_watch_history`: command get_watch_history missing required key limit"},
      {"add_search_history", "{}",
       "invalid args `item` for command `add_search_history`: command add_search_history missing required key item"},
      // Arguments that are not an object: every required key is missing.
      {"get_watch_history", "[5]",
       "invalid args `limit` for command `get_watch_history`: command get_watch_history missing required key limit"},
      // Values out of range and of the wrong kind.
      {"get_watch_history", R"({"limit":-1})",
       "invalid args `limit` for command `get_watch_history`: invalid value: integer `-1`, expected usize"},
      {"get_watch_history", R"({"limit":null})",
       "invalid args `limit` for command `get_watch_history`: invalid type: null, expected usize"},
      {"get_search_history", R"({"limit":"10"})",
       "invalid args `limit` for command `get_search_history`: invalid type: string \"10\", expected usize"},
      {"player_set_mute", R"({"muted":"true"})",
       "invalid args `muted` for command `player_set_mute`: invalid type: string \"true\", expected a boolean"},
      {"player_set_mute", R"({"muted":1})",
       "invalid args `muted` for command `player_set_mute`: invalid type: integer `1`, expected a boolean"},
      {"get_anime_skip", R"({"malId":1,"episodeNum":3000000000,"episodeLength":1440})",
       "invalid args `episodeNum` for command `get_anime_skip`: invalid value: integer `3000000000`, expected i32"},
      {"get_anime_skip", R"({"malId":"1","episodeNum":1,"episodeLength":1440})",
       "invalid args `malId` for command `get_anime_skip`: invalid type: string \"1\", expected i64"},
      {"get_anime_skip", R"({"malId":1,"episodeNum":1,"episodeLength":"1440"})",
       "invalid args `episodeLength` for command `get_anime_skip`: invalid type: string \"1440\", expected f64"},
      {"get_home_catalog", R"({"page":"2"})",
       "invalid args `page` for command `get_home_catalog`: invalid type: string \"2\", expected i32"},
      {"search_media_multi", R"({"query":"q","providers":["a",1]})",
       "invalid args `providers` for command `search_media_multi`: invalid type: integer `1`, expected a string"},
      {"delete_downloads_batch", R"({"ids":"x"})",
       "invalid args `ids` for command `delete_downloads_batch`: invalid type: string \"x\", expected a sequence"},
      {"player_load", R"({"url":"u","headers":{"Referer":1}})",
       "invalid args `headers` for command `player_load`: invalid type: integer `1`, expected a string"},
      {"open_directory", R"({"path":false})",
       "invalid args `path` for command `open_directory`: invalid type: boolean `false`, expected a string"},
      // The first argument that fails ends the reading.
      {"expand_shelf", R"({"provider":5,"shelfName":7})",
       "invalid args `provider` for command `expand_shelf`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    // The trace names both command and body, since one command appears in several cases.
    SCOPED_TRACE(std::string(c.command) + " " + c.body);
    auto reply = bridge_->invoke(c.command, c.body);
    // The whole reply object is compared, so ok true or any extra field fails the case.
    EXPECT_EQ(reply, (nlohmann::json{{"ok", false}, {"error", c.error}}));
  }
}

// Arguments that read: the call goes past the reading (to its body, or to the rejection of a
// body that is not built yet), never to an "invalid args" rejection.
TEST_F(BridgeArguments, AcceptsWhatReads) {
  // The edge cases include the lowest i64 and i32 values and 18446744073709551615, the largest
  // 64-bit unsigned number, read as usize; a body that is not an object leaves optional keys
  // absent.
  const std::pair<const char*, const char*> cases[] = {
      {"get_search_history", "{}"},                   // optional absent
      {"get_search_history", R"({"limit":null})"},    // optional null
      {"get_search_history", R"({"limit":20})"},
      {"get_search_history", "[1,2]"},                // not an object: optional absent
      {"get_home_shelves", R"({"page":3,"x":[]})"},  // extra keys ignored
      {"get_anime_skip", R"({"malId":1,"episodeNum":3,"episodeLength":1440})"},
      {"get_anime_skip", R"({"malId":1,"episodeNum":3,"episodeLength":1440.5})"},
      {"get_anime_skip", R"({"malId":-9223372036854775808,"episodeNum":-2147483648,"episodeLength":-1e300})"},
      {"get_watch_history", R"({"limit":18446744073709551615})"},
      {"player_load", R"({"url":"u","title":null,"headers":{"Referer":"r"},"startTime":12})"},
      {"delete_downloads_batch", R"({"ids":[]})"},
      {"get_watch_history", R"({"limit":0,"limit2":"x"})"},
  };
  for (const auto& [command, body] : cases) {
    SCOPED_TRACE(std::string(command) + " " + body);
    auto reply = bridge_->invoke(command, body);
    // Only a failed reply is checked: a success or a failure from the command's body passes, while
    // an argument refusal or a missing state for the command fails the case.
    if (reply["ok"] == false) {
      const std::string error = reply["error"];
      EXPECT_FALSE(error.starts_with("invalid args")) << error;
      EXPECT_FALSE(error.starts_with("state not managed")) << error;
    }
  }
}

// The port of the stream proxy that start-up bound: a plain number, the same on every call,
// announced on standard output, and the proxy answers its health route there.
TEST_F(BridgeArguments, ProxyPortIsTheRunningProxy) {
  const nlohmann::json first = bridge_->invoke("get_proxy_port");
  ASSERT_EQ(first["ok"], true) << first.dump();
  // The value must be an unsigned JSON number that fits in 16 bits and is not 0; a second call
  // with an unknown extra key must return the same port.
  ASSERT_TRUE(first["value"].is_number_unsigned()) << first.dump();
  const auto port = first["value"].get<std::uint16_t>();
  EXPECT_NE(port, 0);
  EXPECT_EQ(bridge_->invoke("get_proxy_port", R"({"extra":1})")["value"], port);

  const std::string announced = "[Proxy] High-performance M3U8 proxy active on 127.0.0.1:" + std::to_string(port);
  bool found = false;
  // The announcement is first sought among the lines already collected from the child; only if
  // they lack it is line_matching asked for it.
  for (const auto& line : bridge_->child().lines()) found = found || line == announced;
  if (!found) found = bridge_->child().line_matching([&](const std::string& l) { return l == announced; }).has_value();
  EXPECT_TRUE(found);

  HttpRequest health;
  health.target = "/health";
  // The health route is asked of the proxy port directly, not through the bridge, and must answer
  // 200 with the body OK.
  const HttpReply reply = http_send(port, health);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "OK");
}

// An octet-stream body makes the arguments a bytes payload, and then even the optional limit,
// which an empty object leaves absent without error, is refused by name; the refusal still comes
// with status 200 and a JSON body.
TEST_F(BridgeArguments, BytesPayloadRejectsOptionalArguments) {
  HttpRequest req;
  req.method = "POST";
  req.target = "/invoke/get_search_history";
  req.headers = {{"X-Bridge-Token", kBridgeTestToken}, {"Content-Type", "application/octet-stream"}};
  req.body = std::string("\x00\x01\x02", 3);
  HttpReply reply = bridge_->send(req);
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(nlohmann::json::parse(reply.body)["error"],
            "invalid args `limit` for command `get_search_history`: command get_search_history expected a value "
            "for key limit but the IPC call used a bytes payload");
}

// %zz is not a valid percent escape, so the path segment cannot be decoded and the request gets
// status 400.
TEST_F(BridgeArguments, MalformedCommandEscapeIsRefused) {
  HttpRequest req;
  req.method = "POST";
  req.target = "/invoke/load%zzmedia";
  req.headers = {{"X-Bridge-Token", kBridgeTestToken}};
  req.body = "{}";
  EXPECT_EQ(bridge_->send(req).status, 400);
}

// The body stops mid-object, so with a JSON content type it cannot be parsed and gets status 400,
// unlike the bytes-payload refusal above, which came with 200.
TEST_F(BridgeArguments, BodyThatIsNotJsonIsRefused) {
  HttpRequest req;
  req.method = "POST";
  req.target = "/invoke/get_watch_history";
  req.headers = {{"X-Bridge-Token", kBridgeTestToken}, {"Content-Type", "application/json"}};
  req.body = "{\"limit\":";
  EXPECT_EQ(bridge_->send(req).status, 400);
}

}  // namespace
}  // namespace rh::test
