#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/string.hpp>

#include <fmt/format.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "playback/proxy_relay.hpp"
#include "playback/proxy_server.hpp"
#include "playback/proxy_url.hpp"
#include "proxy_test_client.hpp"
#include "support/http_test_server.hpp"

using namespace std::chrono_literals;

namespace rh::playback {
namespace {

using rh::test::Exchange;
using rh::test::HttpTestServer;
using rh::test::respond;
using test::RawConnection;
using test::RawReply;
using test::raw_request;
using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view kToken = "relay-token";

// `packets` MPEG-TS packets: sync byte, then the packet's index as filler.
std::string transport_stream(int packets) {
  std::string ts;
  for (int i = 0; i < packets; ++i) {
    std::string packet(188, static_cast<char>('A' + i % 26));
    packet[0] = '\x47';
    ts += packet;
  }
  return ts;
}

// A byte that depends on its offset (set every 4 KiB in the streamed bodies below).
char pattern_byte(std::uint64_t offset) { return static_cast<char>('a' + (offset / 4096) % 26); }

// Holds an origin handler until the test opens it (deadline: one minute).
struct Gate {
  std::atomic<bool> open{false};
  boost::asio::awaitable<void> wait(Exchange& ex) {
    boost::asio::steady_timer timer(ex.executor());
    for (int i = 0; i < 12'000 && !open.load(); ++i) {
      timer.expires_after(5ms);
      co_await timer.async_wait(boost::asio::use_awaitable);
    }
  }
};

// A player that leaves costs the proxy about a round trip, or a few seconds when its source had
// fallen silent under a streamed reply; a closed connection left for the player's system to
// drop takes about a minute. The bound lies between the two, with room for a busy machine.
constexpr auto kSourceLeftWithin = 15s;

// Polls `done` every 10 ms until it holds or `bound` has passed; true when it holds.
bool wait_until(const std::function<bool()>& done, std::chrono::steady_clock::duration bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class ProxyRelay : public ::testing::Test {
 protected:
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    proxy = start_stream_proxy(rt, {.token = std::string(kToken)});
    ::testing::internal::GetCapturedStdout();
  }

  // The proxy URL of an upstream URL, as the relay writes it into playlists.
  std::string proxied(std::string_view upstream, std::optional<std::string_view> headers = std::nullopt) const {
    return proxy_stream_url(proxy->port, upstream, headers, kToken);
  }
  // The same, as a request target on the proxy.
  std::string target_for(std::string_view upstream, std::optional<std::string_view> headers = std::nullopt) const {
    const std::string full = proxied(upstream, headers);
    return full.substr(full.find("/proxy/stream"));
  }
  RawReply get(std::string_view origin_path, std::optional<std::string_view> headers_text = std::nullopt,
               const Headers& request_headers = {}, std::string_view method = "GET") {
    return raw_request(proxy->port, method, target_for(origin.url(origin_path), headers_text), request_headers);
  }

  Runtime rt{2};
  HttpTestServer origin;
  std::shared_ptr<ProxyState> proxy;
};

TEST_F(ProxyRelay, PlaylistsComeBackWithEveryReferenceThroughTheProxy) {
  const std::string master =
      "#EXTM3U\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"en\",URI=\"audio/en.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"sub\",NAME=\"none\",URI=\"\"\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=800000,AUDIO=\"aud\"\n"
      "low/index.m3u8\n"
      "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1000,URI=\"/iframes.m3u8\"\n"
      "\n" +
      origin.url("/hls/b/index.m3u8") + "\n";
  origin.route("/hls/a/master.m3u8", respond(200, master, {{"Content-Type", "application/vnd.apple.mpegurl"}}));
  const std::string media =
      "#EXTM3U\r\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"../key.bin\",IV=0x0\r\n"
      "#EXT-X-MAP:URI=\"init.mp4\"\r\n"
      "  #EXTINF:4.0,\r\n"
      "  seg0.ts?x=1\r\n"
      "#EXT-X-ENDLIST\r\n";
  origin.route("/hls/a/low/index.m3u8", respond(200, media));
  origin.route("/hls/a/low/seg0.ts", respond(200, transport_stream(3)));

  auto reply = get("/hls/a/master.m3u8");
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.header("content-type"), "application/vnd.apple.mpegurl");
  EXPECT_EQ(reply.count("access-control-allow-origin"), 1u);
  EXPECT_EQ(reply.body, "#EXTM3U\n"
                        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"en\",URI=\"" +
                            proxied(origin.url("/hls/a/audio/en.m3u8")) + "\"\n" +
                            "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"sub\",NAME=\"none\",URI=\"\"\n"
                            "#EXT-X-STREAM-INF:BANDWIDTH=800000,AUDIO=\"aud\"\n" +
                            proxied(origin.url("/hls/a/low/index.m3u8")) + "\n" +
                            "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1000,URI=\"" + proxied(origin.url("/iframes.m3u8")) +
                            "\"\n\n" + proxied(origin.url("/hls/b/index.m3u8")) + "\n");

  const std::string headers = R"({"Referer":"https://site.example/"})";
  auto media_reply = get("/hls/a/low/index.m3u8", headers);
  EXPECT_EQ(media_reply.status, 200u);
  const std::string segment_link = proxied(origin.url("/hls/a/low/seg0.ts?x=1"), headers);
  EXPECT_EQ(media_reply.body, "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + proxied(origin.url("/hls/a/key.bin"), headers) +
                                  "\",IV=0x0\n#EXT-X-MAP:URI=\"" + proxied(origin.url("/hls/a/low/init.mp4"), headers) +
                                  "\"\n#EXTINF:4.0,\n" + segment_link + "\n#EXT-X-ENDLIST\n");

  // The rewritten link itself works, and carries the source's headers.
  auto segment = raw_request(proxy->port, "GET", segment_link.substr(segment_link.find("/proxy/stream")));
  EXPECT_EQ(segment.status, 200u);
  EXPECT_EQ(segment.body, transport_stream(3));
  const auto seen = origin.requests().back();
  EXPECT_EQ(seen.target, "/hls/a/low/seg0.ts?x=1");
  EXPECT_EQ(seen.header("Referer"), "https://site.example/");
}

TEST_F(ProxyRelay, SourceHeadersArriveExactlyAndNothingElseOfThePlayers) {
  origin.route("/h.ts", respond(200, "x"));
  const std::string headers =
      R"({"Referer":"https://site.example/","X-Comma":"a, b","X-Backslash":"c\\d","Bad Name":"x","X-Line":"a\nb","X-Empty":""})";
  auto reply = get("/h.ts", headers, {{"Range", "bytes=0-9"}, {"Cookie", "c=1"}, {"X-Player", "1"}});
  EXPECT_EQ(reply.status, 200u);
  ASSERT_EQ(origin.requests().size(), 1u);
  const auto seen = origin.requests().front();
  EXPECT_EQ(seen.method, "GET");
  auto count = [&](std::string_view name) {
    return std::count_if(seen.headers.begin(), seen.headers.end(),
                         [&](const auto& h) { return boost::beast::iequals(h.first, name); });
  };
  EXPECT_EQ(count("X-Comma"), 1);
  EXPECT_EQ(seen.header("X-Comma"), "a, b");
  EXPECT_EQ(count("X-Backslash"), 1);
  EXPECT_EQ(seen.header("X-Backslash"), "c\\d");
  EXPECT_EQ(seen.header("Referer"), "https://site.example/");
  EXPECT_EQ(seen.header("X-Empty"), "");
  EXPECT_EQ(seen.header("User-Agent"), kDefaultUserAgent);
  EXPECT_EQ(seen.header("Range"), "bytes=0-9");
  EXPECT_EQ(count("Bad Name"), 0);
  EXPECT_EQ(count("X-Line"), 0);
  EXPECT_EQ(count("Cookie"), 0);
  EXPECT_EQ(count("X-Player"), 0);
}

TEST_F(ProxyRelay, UserAgentOfTheSourceReplacesTheDefaultOnlyWhenSpelledAsExpected) {
  origin.route("/ua.ts", respond(200, "x"));
  get("/ua.ts", R"({"User-Agent":"Mine/1"})");
  get("/ua.ts", R"({"USER-AGENT":"Loud/1"})");
  get("/ua.ts", "[1,2]");
  const auto seen = origin.requests();
  ASSERT_EQ(seen.size(), 3u);
  auto agents = [](const rh::test::ServerRequest& r) {
    std::vector<std::string> values;
    for (const auto& [n, v] : r.headers) {
      if (boost::beast::iequals(n, "user-agent")) values.push_back(v);
    }
    std::sort(values.begin(), values.end());
    return values;
  };
  EXPECT_EQ(agents(seen[0]), std::vector<std::string>{"Mine/1"});
  std::vector<std::string> both{"Loud/1", std::string(kDefaultUserAgent)};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(agents(seen[1]), both);
  EXPECT_EQ(agents(seen[2]), std::vector<std::string>{std::string(kDefaultUserAgent)});
}

TEST_F(ProxyRelay, HeadersTextThatIsNotAnObjectStillTravelsInRewrittenLinks) {
  origin.route("/p.m3u8", respond(200, "seg.ts\n"));
  auto reply = get("/p.m3u8", "[1,2]");
  EXPECT_EQ(reply.body, proxied(origin.url("/seg.ts"), "[1,2]") + "\n");
  auto without = get("/p.m3u8");
  EXPECT_EQ(without.body, proxied(origin.url("/seg.ts")) + "\n");
  EXPECT_EQ(without.body.find("&headers="), std::string::npos);
}

TEST_F(ProxyRelay, SegmentBehindAnImageHeaderIsCutToItsSyncBytes) {
  const std::string ts = transport_stream(10);
  const std::string disguised = "\x89PNG\r\n\x1a\n" + std::string(92, 'p') + ts;
  origin.route("/seg/1.ts", respond(200, disguised, {{"Content-Type", "image/png"}}));
  auto reply = get("/seg/1.ts");
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, ts);
  EXPECT_EQ(reply.header("content-length"), std::to_string(ts.size()));
  EXPECT_EQ(reply.header("content-type"), "video/mp2t");
  EXPECT_EQ(reply.header("accept-ranges"), "bytes");
  EXPECT_EQ(reply.count("access-control-allow-origin"), 1u);

  // An image that is no transport stream keeps its bytes but is still announced as one.
  origin.route("/img/cover", respond(200, "\x89PNG-not-ts", {{"Content-Type", "image/png"}}));
  auto image = get("/img/cover");
  EXPECT_EQ(image.body, "\x89PNG-not-ts");
  EXPECT_EQ(image.header("content-type"), "video/mp2t");

  // Other small bodies keep their type, or get none.
  origin.route("/sub.vtt", respond(200, "WEBVTT\n", {{"Content-Type", "text/vtt"}}));
  EXPECT_EQ(get("/sub.vtt").header("content-type"), "text/vtt");
  origin.route("/untyped", respond(200, "plain"));
  EXPECT_EQ(get("/untyped").header("content-type"), std::nullopt);
}

TEST_F(ProxyRelay, UpstreamStatusesPassThrough) {
  origin.route("/gone.m3u8", respond(404, "<html>\n<body>Not here</body>\n</html>\n", {{"Content-Type", "text/html"}}));
  auto missing = get("/gone.m3u8");
  EXPECT_EQ(missing.status, 404u);
  EXPECT_EQ(missing.header("content-type"), "application/vnd.apple.mpegurl");
  // Each line is a reference, resolved (and so percent-encoded) as a URL.
  EXPECT_EQ(missing.body, proxied(origin.url("/%3Chtml%3E")) + "\n" +
                              proxied(origin.url("/%3Cbody%3ENot%20here%3C/body%3E")) + "\n" +
                              proxied(origin.url("/%3C/html%3E")) + "\n");

  origin.route("/part.ts", respond(206, "0123456789", {{"Content-Range", "bytes 0-9/100"}, {"Content-Type", "video/mp2t"}}));
  auto partial = get("/part.ts", std::nullopt, {{"Range", "bytes=0-9"}});
  EXPECT_EQ(partial.status, 206u);
  EXPECT_EQ(partial.body, "0123456789");
  EXPECT_EQ(partial.header("accept-ranges"), "bytes");
  EXPECT_EQ(partial.header("content-range"), std::nullopt);

  origin.route("/forbidden.ts", respond(403, "no"));
  EXPECT_EQ(get("/forbidden.ts").status, 403u);
}

TEST_F(ProxyRelay, ContentTypeMakesAPlaylistOnlyWhenItSaysMpegurlInLowerCase) {
  origin.route("/live/a", respond(200, "seg.ts\n", {{"Content-Type", "application/vnd.apple.mpegurl"}}));
  origin.route("/live/b", respond(200, "seg.ts\n", {{"Content-Type", "application/x-mpegURL"}}));
  EXPECT_EQ(get("/live/a").body, proxied(origin.url("/live/seg.ts")) + "\n");
  auto other = get("/live/b");
  EXPECT_EQ(other.body, "seg.ts\n");
  EXPECT_EQ(other.header("content-type"), "application/x-mpegURL");
}

TEST_F(ProxyRelay, RedirectedPlaylistResolvesAgainstTheRequestedUrl) {
  origin.route("/r/index.m3u8", rh::test::redirect(origin.url("/other/real.m3u8")));
  origin.route("/other/real.m3u8", respond(200, "seg.ts\n"));
  auto reply = get("/r/index.m3u8");
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, proxied(origin.url("/r/seg.ts")) + "\n");
}

TEST_F(ProxyRelay, HeadGetsTheHeadersOfAGet) {
  origin.route("/h/1.ts", respond(200, transport_stream(4)));
  auto reply = get("/h/1.ts", std::nullopt, {}, "HEAD");
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, "");
  EXPECT_EQ(reply.header("content-length"), std::to_string(4 * 188));
  EXPECT_EQ(reply.header("content-type"), "video/mp2t");
  EXPECT_EQ(origin.requests().back().method, "GET");
}

TEST_F(ProxyRelay, ConnectionsToTheSourceAreReused) {
  origin.route("/k/a.ts", respond(200, "a"));
  origin.route("/k/index.m3u8", respond(200, "a.ts\n"));
  get("/k/index.m3u8");
  get("/k/a.ts");
  get("/k/a.ts");
  EXPECT_EQ(origin.requests().size(), 3u);
  EXPECT_EQ(origin.connections(), 1u);
}

TEST_F(ProxyRelay, LargeBodiesAreStreamedAsTheyArrive) {
  constexpr std::uint64_t kTotal = 40'000'000;
  Gate gate;
  const rh::test::ServerHeaders mp4 = {{"Content-Type", "video/mp4"}};
  origin.route("/movie", [&](Exchange& ex) -> boost::asio::awaitable<void> {
    co_await ex.start(200, mp4, kTotal);
    std::string piece(64 * 1024, '\0');
    std::uint64_t sent = 0;
    auto send_until = [&](std::uint64_t end) -> boost::asio::awaitable<void> {
      while (sent < end) {
        const auto n = std::min<std::uint64_t>(piece.size(), end - sent);
        for (std::uint64_t i = 0; i < n; i += 4096) piece[i] = pattern_byte(sent + i);
        co_await ex.write(std::string_view(piece.data(), n));
        sent += n;
      }
    };
    co_await send_until(1 << 20);
    co_await gate.wait(ex);  // the rest only once the player has seen the start
    co_await send_until(kTotal);
    co_await ex.finish();
  });

  RawConnection connection(proxy->port);
  connection.send(test::request_text("GET", target_for(origin.url("/movie")), proxy->port));
  connection.read_body_until(512 * 1024);
  const auto& received = connection.received();
  const size_t head_end = received.find("\r\n\r\n");
  ASSERT_NE(head_end, std::string::npos);
  EXPECT_GE(received.size() - head_end - 4, 512u * 1024) << "the start of the body must arrive before its end exists";
  gate.open = true;

  RawReply reply = connection.finish();
  ASSERT_TRUE(reply.complete);
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.header("content-length"), std::to_string(kTotal));
  EXPECT_EQ(reply.header("content-type"), "video/mp4");
  EXPECT_EQ(reply.header("accept-ranges"), "bytes");
  ASSERT_EQ(reply.body.size(), kTotal);
  for (std::uint64_t at : std::vector<std::uint64_t>{0, 1 << 20, 20'000'768, 39'993'344}) {
    EXPECT_EQ(reply.body[at], pattern_byte(at)) << at;
  }
}

TEST_F(ProxyRelay, StreamedRangeKeepsTheUpstreamRangeHeaders) {
  constexpr std::uint64_t kLength = 37'000'000;
  const rh::test::ServerHeaders ranged = {{"Content-Type", "video/mp4"}, {"Content-Range", "bytes 100-37000099/90000000"}};
  origin.route("/film.mp4", [&](Exchange& ex) -> boost::asio::awaitable<void> {
    co_await ex.start(206, ranged, kLength);
    const std::string piece(1 << 20, 'v');
    for (std::uint64_t sent = 0; sent < kLength; sent += piece.size()) {
      co_await ex.write(std::string_view(piece).substr(0, std::min<std::uint64_t>(piece.size(), kLength - sent)));
    }
    co_await ex.finish();
  });
  auto reply = get("/film.mp4", std::nullopt, {{"Range", "bytes=100-"}});
  EXPECT_EQ(reply.status, 206u);
  EXPECT_EQ(reply.header("content-range"), "bytes 100-37000099/90000000");
  EXPECT_EQ(reply.header("content-length"), std::to_string(kLength));
  EXPECT_EQ(reply.body.size(), kLength);
}

TEST_F(ProxyRelay, BodyOfUndeclaredLengthIsHeldAndCounted) {
  origin.route("/chunked.mp4", rh::test::generated(1'000'000, 64 * 1024, {}, /*chunked=*/true));
  auto reply = get("/chunked.mp4");
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.header("content-length"), "1000000");
  EXPECT_EQ(reply.body.size(), 1'000'000u);
}

TEST_F(ProxyRelay, BrokenSourcesGive502OrAShortenedStream) {
  const rh::test::ServerHeaders ts_type = {{"Content-Type", "video/mp2t"}};
  const rh::test::ServerHeaders mp4_type = {{"Content-Type", "video/mp4"}};
  origin.route("/reset.ts", [&](Exchange& ex) -> boost::asio::awaitable<void> {
    co_await ex.start(200, ts_type, 100'000);
    co_await ex.write(std::string(1000, 'x'));
    ex.drop();
  });
  auto reset = get("/reset.ts");
  EXPECT_EQ(reset.status, 502u);
  EXPECT_EQ(reset.body, "");

  // A streamed body that breaks off after its start has gone out: the reply ends early.
  Gate gate;
  origin.route("/reset.mp4", [&](Exchange& ex) -> boost::asio::awaitable<void> {
    co_await ex.start(200, mp4_type, 40'000'000);
    co_await ex.write(std::string(1 << 20, 'x'));
    co_await gate.wait(ex);
    ex.drop();
  });
  RawConnection connection(proxy->port);
  connection.send(test::request_text("GET", target_for(origin.url("/reset.mp4")), proxy->port));
  connection.read_body_until(512 * 1024);
  gate.open = true;
  RawReply cut = connection.finish();
  EXPECT_TRUE(cut.complete);
  EXPECT_EQ(cut.status, 200u);
  EXPECT_EQ(cut.header("content-length"), "40000000");
  EXPECT_GE(cut.body.size(), 512u * 1024);
  EXPECT_LT(cut.body.size(), 40'000'000u);

  // Nobody listens on this port any more.
  std::uint16_t dead_port = 0;
  {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
    dead_port = a.local_endpoint().port();
  }
  auto refused = raw_request(proxy->port, "GET",
                             target_for("http://127.0.0.1:" + std::to_string(dead_port) + "/x.m3u8"));
  EXPECT_EQ(refused.status, 502u);
}

// A player that leaves while the source stalls takes the upstream fetch down with it, whether
// its connection is reset or closed in order (which looks like a half-close at first).
TEST_F(ProxyRelay, StalledSourceIsAbandonedWhenThePlayerLeaves) {
  origin.route("/stall.ts", rh::test::stall_after(1000, 1 << 20));
  for (const bool reset : {true, false}) {
    SCOPED_TRACE(reset ? "reset" : "closed");
    const auto before = origin.peer_disconnects();
    const auto sent_before = origin.body_bytes_sent();
    RawConnection connection(proxy->port);
    connection.send(test::request_text("GET", target_for(origin.url("/stall.ts")), proxy->port));
    // The source has sent its first bytes and stalls; the player has nothing yet.
    for (int i = 0; i < 6000 && origin.body_bytes_sent() < sent_before + 1000; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GE(origin.body_bytes_sent(), sent_before + 1000) << "the proxy never reached the source";
    const bool closed = connection.read_until(1, 300ms);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(connection.received().empty());  // nothing to say until the segment is whole
    if (reset) {
      connection.reset();
    } else {
      connection.close();
    }
    wait_until([&] { return origin.peer_disconnects() > before; }, kSourceLeftWithin);
    EXPECT_GT(origin.peer_disconnects(), before);
  }
}

// Reads one whole reply of known length from a kept-alive connection.
RawReply read_one_reply(RawConnection& connection) {
  connection.read_body_until(0);
  const std::size_t head_end = connection.received().find("\r\n\r\n");
  RawReply reply = test::parse_raw_reply(connection.received(), false);
  const std::size_t length = std::stoul(reply.header("content-length").value_or("0"));
  connection.read_until(head_end + 4 + length);
  reply = test::parse_raw_reply(connection.received(), false);
  reply.complete = reply.body.size() == length;
  return reply;
}

// A player that closes its connection in order (a seek, a source switch, a stop) while the
// source trickles in a segment, or stalls in a large file after the player has read all it
// sent: the proxy leaves the source soon after. What the origin sends after the close stays
// within a few of its pieces, far below the body.
TEST_F(ProxyRelay, SourceIsLeftSoonAfterThePlayerClosesInOrder) {
  constexpr std::uint64_t kPiece = 2048;
  constexpr std::uint64_t kBound = 64 * 1024;
  constexpr std::uint64_t kStalledAfter = 256 * 1024;
  struct Case {
    const char* path;
    rh::test::Handler source;
    std::uint64_t length;             // what the source announces
    std::uint64_t sent_before_close;  // body bytes the source has sent when the player closes
    bool streamed;                    // the player has read the head and all of those bytes
  };
  const Case cases[] = {
      // Held whole: nothing reaches the player before the end.
      {"/slow.ts", rh::test::generated(1 << 20, kPiece, 10ms), 1 << 20, 8 * kPiece, false},
      // Streamed: the head and the first bytes are out and the source is silent. The player has
      // read all of it, so its close is an end of file (with bytes unread it would be a reset),
      // and the relay has nothing to write that would find the closed connection.
      {"/stalled.mp4", rh::test::stall_after(kStalledAfter, 40'000'000), 40'000'000, kStalledAfter, true},
  };
  origin.route("/first.ts", respond(200, transport_stream(4)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    origin.route(c.path, c.source);
    RawConnection connection(proxy->port);
    // One whole reply first, on the same kept-alive connection, as a player reads segments.
    const std::string keep_alive = "GET " + target_for(origin.url("/first.ts")) +
                                   " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(proxy->port) + "\r\n\r\n";
    connection.send(keep_alive);
    const RawReply first = read_one_reply(connection);
    ASSERT_TRUE(first.complete);
    ASSERT_EQ(first.status, 200u);
    const std::size_t first_size = connection.received().size();

    const auto disconnects_before = origin.peer_disconnects();
    const auto sent_before = origin.body_bytes_sent();
    connection.send(test::request_text("GET", target_for(origin.url(c.path)), proxy->port));
    if (c.streamed) {
      connection.read_body_until(c.sent_before_close, first_size);
      const std::size_t head_end = connection.received().find("\r\n\r\n", first_size);
      ASSERT_NE(head_end, std::string::npos);
      ASSERT_EQ(connection.received().size(), head_end + 4 + c.sent_before_close);
    }
    ASSERT_TRUE(wait_until([&] { return origin.body_bytes_sent() >= sent_before + c.sent_before_close; }, 60s))
        << "the proxy never reached the source";
    const auto sent_at_close = origin.body_bytes_sent();
    connection.close();
    // Before, the proxy fetched the whole trickled body once the player had gone, and waited on
    // the stalled source until the player's system dropped the closed connection.
    wait_until([&] {
      return origin.peer_disconnects() > disconnects_before || origin.body_bytes_sent() >= sent_before + c.length;
    }, kSourceLeftWithin);
    EXPECT_GT(origin.peer_disconnects(), disconnects_before);
    EXPECT_LE(origin.body_bytes_sent() - sent_at_close, kBound);
  }
}

// The proxy's side of a loopback connection in the kernel's table is in CLOSE_WAIT: the
// client's end of file has arrived there.
bool peer_has_shut_down(std::uint16_t proxy_port, std::uint16_t client_port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  const std::string local = fmt::format("0100007F:{:04X}", proxy_port);
  const std::string remote = fmt::format("0100007F:{:04X}", client_port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local_address, remote_address, state;
    fields >> slot >> local_address >> remote_address >> state;
    if (local_address == local && remote_address == remote) return state == "08";
  }
  return false;
}

// A client that shuts down its sending side after its request (nothing more to say) still
// receives the whole response; the connection ends after it.
TEST_F(ProxyRelay, HalfClosedClientReceivesTheWholeResponse) {
  const std::string segment = transport_stream(2000);  // 376,000 bytes
  Gate gate;
  const rh::test::ServerHeaders ts_type = {{"Content-Type", "video/mp2t"}};
  origin.route("/late.ts", [&](Exchange& ex) -> boost::asio::awaitable<void> {
    co_await gate.wait(ex);
    co_await ex.reply(200, segment, ts_type);
  });
  RawConnection connection(proxy->port);
  connection.send(test::request_text("GET", target_for(origin.url("/late.ts")), proxy->port));
  connection.shutdown_send();
  // The source answers only once the proxy has seen the client's end of file.
  for (int i = 0; i < 6000 && !peer_has_shut_down(proxy->port, connection.local_port()); ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(peer_has_shut_down(proxy->port, connection.local_port()));
  gate.open = true;
  const RawReply reply = connection.finish();
  EXPECT_TRUE(reply.complete);
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.header("content-length"), std::to_string(segment.size()));
  EXPECT_EQ(reply.body.size(), segment.size());
  EXPECT_TRUE(reply.body == segment);
}

TEST_F(ProxyRelay, OnlyHttpAndHttpsAreFetched) {
  origin.route("/to-file.m3u8", rh::test::redirect("file:///etc/hostname"));
  for (std::string url : {std::string("file:///etc/hostname"), std::string("ftp://127.0.0.1/x.ts"),
                          std::string("data:text/plain,hello"), origin.url("/to-file.m3u8")}) {
    auto reply = raw_request(proxy->port, "GET", target_for(url));
    EXPECT_EQ(reply.status, 502u) << url;
    EXPECT_EQ(reply.body, "") << url;
  }
}

TEST_F(ProxyRelay, BodiesPastTheCapsGive502) {
  // A playlist without a declared length, growing past 16 MiB.
  origin.route("/huge.m3u8", rh::test::generated(kMaxPlaylistBytes + 1, 256 * 1024, {}, /*chunked=*/true));
  EXPECT_EQ(get("/huge.m3u8").status, 502u);

  // A segment that declares more than 256 MiB is refused without being read.
  origin.route("/huge.ts", rh::test::generated(kMaxBufferedBytes + 1));
  EXPECT_EQ(get("/huge.ts").status, 502u);
  for (int i = 0; i < 6000 && origin.peer_disconnects() < 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_LT(origin.body_bytes_sent(), kMaxPlaylistBytes * 4);
}

// Every reference of a playlist grows by its (long) address: 40,000 short lines against an
// address of 4,000 characters would rewrite to 160 MB. Such a playlist is refused whole, and an
// address past the bound is never fetched.
TEST_F(ProxyRelay, PlaylistsWhoseAddressMultipliesAreRefused) {
  const std::string folder = "/" + std::string(4'000, 'a');
  std::string lines;
  for (int i = 0; i < 40'000; ++i) lines += "s.ts\n";
  origin.route(folder + "/i.m3u8", respond(200, lines));
  origin.route(folder + "/short.m3u8", respond(200, "#EXTM3U\ns.ts\n"));
  const auto refused = get(folder + "/i.m3u8");
  EXPECT_EQ(refused.status, 502u);
  EXPECT_TRUE(refused.body.empty());
  // The same address with a short playlist is rewritten.
  const auto ok = get(folder + "/short.m3u8");
  EXPECT_EQ(ok.status, 200u);
  EXPECT_TRUE(ok.body == "#EXTM3U\n" + proxied(origin.url(folder + "/s.ts")) + "\n") << ok.body.substr(0, 200);

  // One that rewrites past what is held whole (about 6 MB) is sent in full all the same.
  const std::string held_part_path = folder + "/long.m3u8";
  std::string long_lines, expected;
  for (int i = 0; i < 1'500; ++i) {
    long_lines += "s" + std::to_string(i) + ".ts\n";
    expected += proxied(origin.url(folder + "/s" + std::to_string(i) + ".ts")) + "\n";
  }
  ASSERT_GT(expected.size(), kHeldRewriteBytes);
  origin.route(held_part_path, respond(200, long_lines));
  const auto long_reply = get(held_part_path);
  EXPECT_EQ(long_reply.status, 200u);
  EXPECT_EQ(long_reply.header("content-length"), std::to_string(expected.size()));
  EXPECT_TRUE(long_reply.body == expected) << long_reply.body.size();

  const std::string too_long = "/" + std::string(17'000, 'b') + ".m3u8";
  origin.route(too_long, respond(200, "#EXTM3U\n"));
  EXPECT_EQ(get(too_long).status, 400u);
  for (const auto& r : origin.requests()) EXPECT_NE(r.path, too_long);
}

}  // namespace
}  // namespace rh::playback

