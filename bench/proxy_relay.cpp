// Throughput of the stream proxy against fetching straight from the origin and against
// Debian's nginx as a reverse proxy of the same origin (started here on loopback with a
// configuration in a temporary folder), and the cost of rewriting a 20,000-line playlist
// against relaying the same bytes unmodified. One run; each figure is the median of rounds.
//   4 MiB segments (".ts", held and checked for repair by the proxy)
//   a 200 MB file (streamed through by the proxy)
// Goals: proxy / nginx throughput at least 0.9; rewrite / unmodified relay under 0.1; relaying
// the playlist rewritten at most twice the rewrite plus the unmodified relay. The rewritten text is
// also relayed as plain text, to show what sending that many bytes costs on its own (a rewritten
// playlist is about four times its source).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime.hpp"
#include "core/url.hpp"
#include "playback/playlist_links.hpp"
#include "playback/playlist_rewrite.hpp"
#include "playback/proxy_server.hpp"
#include "playback/proxy_url.hpp"
#include "support/free_port.hpp"
#include "support/http_test_server.hpp"

// Declared so posix_spawn can pass the benchmark's own environment on to the nginx process.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// The segment size is a multiple of kPiece, so each segment goes out as exactly four 1 MiB writes
// from the shared buffer.
constexpr std::uint64_t kSegmentBytes = 4ull * 1024 * 1024;
constexpr int kSegments = 40;
// 200 MB is decimal, so the last write of the file is a partial piece (see serve_static).
constexpr std::uint64_t kFileBytes = 200ull * 1000 * 1000;
constexpr std::size_t kPiece = 1024 * 1024;
constexpr int kRounds = 5;
constexpr int kPlaylistLines = 20'000;
constexpr int kPlaylistRounds = 30;
constexpr const char* kToken = "bench-token";

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Takes the vector by value and sorts that copy. For an even count it picks the upper of the two
// middle values: 5 rounds give index 2, 30 rounds give index 15. Needs a non-empty vector.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// ---- the origin: a fixed body written from one buffer, so the origin costs next to nothing ----

boost::asio::awaitable<void> serve_static(rh::test::Exchange& ex, std::shared_ptr<const std::string> piece,
                                          std::uint64_t total, std::string type) {
  rh::test::ServerHeaders headers = {{"Content-Type", type}};  // named: g++ 12 and co_await temporaries
  co_await ex.start(200, std::move(headers), total);
  for (std::uint64_t sent = 0; sent < total;) {
    // The last write is clipped to what remains. For 200,000,000 bytes that is 190 full
    // 1,048,576-byte writes, then one of 770,560 bytes.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(piece->size(), total - sent));
    co_await ex.write(std::string_view(piece->data(), n));
    sent += n;
  }
  co_await ex.finish();
}

// The lambda holds the shared_ptr, so every request on this route writes from the same 1 MiB
// buffer instead of building its own body.
rh::test::Handler static_body(std::shared_ptr<const std::string> piece, std::uint64_t total, std::string type) {
  return [piece, total, type](rh::test::Exchange& ex) { return serve_static(ex, piece, total, type); };
}

// ---- a plain blocking HTTP/1.1 client on one kept-alive connection, so the client costs the same
// for every path measured ----

class LoopbackClient {
 public:
  // buffer_ is kPiece (1 MiB) long, so each recv takes up to 1 MiB; the socket is opened lazily by
  // the first get.
  explicit LoopbackClient(std::uint16_t port) : port_(port), buffer_(kPiece) {}
  ~LoopbackClient() { close_socket(); }

  // GET target; the body is read and dropped. Returns its length; throws on any failure.
  std::uint64_t get(const std::string& target, std::string* keep = nullptr) {
    // Reconnects here after a response that carried "Connection: close" made get drop the socket.
    if (fd_ < 0) connect_socket();
    // No Connection header is sent, so HTTP/1.1's default keep-alive lets every get in a round
    // reuse this socket.
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
    send_all(request);
    std::string head;
    std::size_t have = 0;  // bytes of buffer_ after the head
    while (true) {
      // The head is accumulated across reads because the blank line can arrive split over several
      // recv calls.
      const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
      if (n <= 0) throw std::runtime_error("connection closed in the head");
      head.append(buffer_.data(), static_cast<std::size_t>(n));
      if (const auto end = head.find("\r\n\r\n"); end != std::string::npos) {
        // The bytes of this read past the blank line are already body. For example, a
        // 1,048,576-byte read whose head ends at offset 180 leaves have = 1,048,396 bytes of body
        // in hand.
        have = head.size() - (end + 4);
        if (keep) keep->assign(head, end + 4, have);
        // Trimmed to the head only, so the status and header checks below never match text inside
        // the body.
        head.resize(end + 4);
        break;
      }
    }
    if (head.compare(0, 12, "HTTP/1.1 200") != 0) throw std::runtime_error("status: " + head.substr(0, head.find('\r')));
    std::string lower = head;
    // Lowercased so the Content-Length and Connection lookups work whatever case the server uses
    // for its header names.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto at = lower.find("content-length:");
    if (at == std::string::npos) throw std::runtime_error("no content-length");
    // 15 is the length of "content-length:". strtoull skips the spaces after the colon.
    const std::uint64_t length = std::strtoull(lower.c_str() + at + 15, nullptr, 10);
    std::uint64_t got = have;
    // Reads until the declared length is reached. The response must carry Content-Length, since
    // chunked bodies are not parsed here.
    while (got < length) {
      const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
      if (n <= 0) throw std::runtime_error("connection closed in the body");
      if (keep) keep->append(buffer_.data(), static_cast<std::size_t>(n));
      got += static_cast<std::uint64_t>(n);
    }
    if (lower.find("connection: close") != std::string::npos) close_socket();
    return length;
  }

 private:
  void connect_socket() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      throw std::runtime_error("cannot connect to port " + std::to_string(port_));
    }
    // TCP_NODELAY stops Nagle's algorithm from holding back the small request while an earlier
    // segment is still unacknowledged.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  void close_socket() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void send_all(const std::string& data) {
    for (std::size_t sent = 0; sent < data.size();) {
      // MSG_NOSIGNAL makes a closed peer show up as a failed send that throws, instead of SIGPIPE
      // ending the process.
      const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send failed");
      sent += static_cast<std::size_t>(n);
    }
  }

  std::uint16_t port_;
  int fd_ = -1;
  std::vector<char> buffer_;
};

// ---- nginx, started by the benchmark ----

class Nginx {
 public:
  // The port is picked before the configuration is written, because the listen line needs it.
  Nginx(std::uint16_t origin_port, const std::filesystem::path& dir) : port_(rh::test::free_port()) {
    std::filesystem::create_directories(dir / "temp");
    const std::string d = dir.string();
    const auto conf = dir / "nginx.conf";
    std::ofstream out(conf);
    // In the configuration, the keepalive pool, proxy_http_version 1.1 and the cleared Connection
    // header together let nginx reuse origin connections. proxy_max_temp_file_size 0 keeps large
    // bodies from being buffered to disk. Every path points into dir, so nginx writes nothing
    // outside the temporary folder.
    out << "worker_processes auto;\n"
        << "daemon off;\n"
        << "pid " << d << "/nginx.pid;\n"
        << "error_log " << d << "/error.log warn;\n"
        << (geteuid() == 0 ? "user root;\n" : "")
        << "events { worker_connections 1024; }\n"
        << "http {\n"
        << "  access_log off;\n"
        << "  client_body_temp_path " << d << "/temp/body;\n"
        << "  proxy_temp_path " << d << "/temp/proxy;\n"
        << "  fastcgi_temp_path " << d << "/temp/fastcgi;\n"
        << "  uwsgi_temp_path " << d << "/temp/uwsgi;\n"
        << "  scgi_temp_path " << d << "/temp/scgi;\n"
        << "  upstream origin { server 127.0.0.1:" << origin_port << "; keepalive 16; }\n"
        << "  server {\n"
        << "    listen 127.0.0.1:" << port_ << ";\n"
        << "    location / {\n"
        << "      proxy_pass http://origin;\n"
        << "      proxy_http_version 1.1;\n"
        << "      proxy_set_header Connection \"\";\n"
        << "      proxy_max_temp_file_size 0;\n"
        << "    }\n"
        << "  }\n"
        << "}\n";
    out.close();
    // -p sets the prefix, -c the configuration and -e the error log, so even startup messages go
    // to dir.
    std::vector<std::string> args = {"/usr/sbin/nginx", "-p", d, "-c", conf.string(), "-e", d + "/error.log"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("nginx could not be started");
    }
    // Wait until it accepts connections.
    for (int i = 0; i < 200; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(port_);
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(fd);
      if (up) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    throw std::runtime_error("nginx did not start listening");
  }
  ~Nginx() {
    ::kill(pid_, SIGQUIT);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::uint16_t port() const { return port_; }

 private:
  std::uint16_t port_;
  pid_t pid_ = -1;
};

// ---- measurements ----

struct Path {
  const char* name;
  std::uint16_t port;
  // The target builder takes the origin URL, the proxy port and a path. direct_target ignores the
  // first two, so the same function serves both the origin and nginx.
  std::string (*target)(const std::string& origin_url, std::uint16_t proxy_port, const std::string& path);
};

std::string direct_target(const std::string&, std::uint16_t, const std::string& path) { return path; }
std::string proxy_target(const std::string& origin_url, std::uint16_t proxy_port, const std::string& path) {
  // Only the part from "/proxy/" onward is kept, so the client sends the path and query of the
  // proxy URL as its target. If "/proxy/" were absent, substr would throw std::out_of_range, which
  // main catches.
  const std::string url = rh::playback::proxy_stream_url(proxy_port, origin_url + path, std::nullopt, kToken);
  return url.substr(url.find("/proxy/"));
}

// Bytes per second of `count` GETs of `path` per round, median of kRounds rounds.
double throughput(const Path& p, const std::string& origin_url, std::uint16_t proxy_port, const std::string& path,
                  int count) {
  LoopbackClient client(p.port);
  const std::string target = p.target(origin_url, proxy_port, path);
  // The untimed first request opens the connection, so connect cost stays out of every round.
  client.get(target);  // warm-up: connections
  std::vector<double> rates;
  for (int r = 0; r < kRounds; ++r) {
    std::uint64_t bytes = 0;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) bytes += client.get(target);
    // For segments, each round moves 40 × 4,194,304 = 167,772,160 bytes.
    rates.push_back(static_cast<double>(bytes) / seconds_since(start));
  }
  return median(rates);
}

void report_throughput(const char* what, double direct, double proxy, double nginx) {
  std::printf("%s\n", what);
  std::printf("  origin direct : %8.0f MB/s\n", direct / 1e6);
  std::printf("  nginx         : %8.0f MB/s\n", nginx / 1e6);
  std::printf("  stream proxy  : %8.0f MB/s\n", proxy / 1e6);
  std::printf("  ratio proxy/direct : %5.2f\n", proxy / direct);
  std::printf("  ratio proxy/nginx  : %5.2f   (goal >= 0.90)\n", proxy / nginx);
}

// Builds the playlist as four header lines, then two lines per segment while room is left for the
// closing tag. The loop stops with 9,997 segment entries, 19,998 lines before #EXT-X-ENDLIST.
std::string make_playlist() {
  std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:0\n";
  int lines = 4;
  char name[64];
  for (int i = 0; lines + 2 <= kPlaylistLines - 1; ++i, lines += 2) {
    // Each entry is about 33 characters, well within the 64-byte name buffer.
    std::snprintf(name, sizeof name, "#EXTINF:4.004,\nsegment_%06d.ts\n", i);
    text += name;
  }
  text += "#EXT-X-ENDLIST\n";
  return text;
}

}  // namespace

int main() {
  rh::test::HttpTestServer origin(4);
  // A single 1 MiB buffer of 'x' backs both large routes.
  auto piece = std::make_shared<const std::string>(kPiece, 'x');
  origin.route("/segment.ts", static_body(piece, kSegmentBytes, "video/mp2t"));
  origin.route("/movie.mp4", static_body(piece, kFileBytes, "video/mp4"));
  const std::string playlist = make_playlist();
  // /index.m3u8 and /index.txt carry the same body and differ only in path and Content-Type.
  origin.route("/index.m3u8", rh::test::respond(200, playlist, {{"Content-Type", "application/vnd.apple.mpegurl"}}));
  origin.route("/index.txt", rh::test::respond(200, playlist, {{"Content-Type", "text/plain"}}));
  const std::string origin_url = origin.url("");

  rh::Runtime rt;
  auto proxy = rh::playback::start_stream_proxy(rt, {.token = kToken});

  // The process id in the folder name keeps concurrent runs from sharing a configuration or logs.
  const auto dir = std::filesystem::temp_directory_path() / ("bench_proxy_relay_" + std::to_string(getpid()));
  int status = 0;
  try {
    // nginx lives inside the try block, so its destructor stops the process before the folder is
    // removed, on success or on a thrown error.
    Nginx nginx(origin.port(), dir);
    const Path direct{"direct", origin.port(), direct_target};
    const Path via_nginx{"nginx", nginx.port(), direct_target};
    const Path via_proxy{"proxy", proxy->port, proxy_target};

    {
      const double d = throughput(direct, origin_url, proxy->port, "/segment.ts", kSegments);
      const double n = throughput(via_nginx, origin_url, proxy->port, "/segment.ts", kSegments);
      const double p = throughput(via_proxy, origin_url, proxy->port, "/segment.ts", kSegments);
      report_throughput("4 MiB segments, 40 per round, one connection, median of 5 rounds", d, p, n);
    }
    {
      const double d = throughput(direct, origin_url, proxy->port, "/movie.mp4", 1);
      const double n = throughput(via_nginx, origin_url, proxy->port, "/movie.mp4", 1);
      const double p = throughput(via_proxy, origin_url, proxy->port, "/movie.mp4", 1);
      report_throughput("200 MB file, streamed, median of 5 rounds", d, p, n);
    }
    {
      // The rewrite itself, as the relay runs it on a fetched playlist.
      const rh::playback::PlaylistLinks links(rh::url::parse(origin.url("/index.m3u8")), proxy->port, std::nullopt,
                                              kToken);
      std::vector<double> rewrite;
      std::string rewritten_text;
      for (int r = 0; r < kPlaylistRounds; ++r) {
        const auto start = Clock::now();
        // Each round rewrites the same source text. Only the last output is kept, for its size and
        // for the relay below.
        std::string out = rh::playback::rewrite_playlist(
            playlist, [&](std::string& o, std::string_view ref) { links.append(o, ref); });
        rewrite.push_back(seconds_since(start));
        rewritten_text = std::move(out);
      }
      const std::size_t out_size = rewritten_text.size();
      // The same bytes through the proxy, as a playlist (rewritten) and as plain text (unmodified).
      LoopbackClient client(proxy->port);
      // fetch makes one untimed request, then times each of kPlaylistRounds requests separately
      // and returns the median. All requests share the client's single connection.
      auto fetch = [&](const std::string& path) {
        const std::string target = proxy_target(origin_url, proxy->port, path);
        client.get(target);
        std::vector<double> times;
        for (int r = 0; r < kPlaylistRounds; ++r) {
          const auto start = Clock::now();
          client.get(target);
          times.push_back(seconds_since(start));
        }
        return median(times);
      };
      const double relayed = fetch("/index.txt");
      const double rewritten = fetch("/index.m3u8");
      // The rewritten playlist's own bytes relayed as they are: what sending that much costs.
      origin.route("/rewritten.txt", rh::test::respond(200, rewritten_text, {{"Content-Type", "text/plain"}}));
      const double relayed_output = fetch("/rewritten.txt");
      const double rw = median(rewrite);
      std::printf("Playlist of %d lines (%zu bytes; %zu bytes rewritten), median of %d rounds\n", kPlaylistLines,
                  playlist.size(), out_size, kPlaylistRounds);
      std::printf("  rewrite alone              : %8.3f ms\n", rw * 1e3);
      std::printf("  relay unmodified via proxy : %8.3f ms\n", relayed * 1e3);
      std::printf("  relay rewritten via proxy  : %8.3f ms\n", rewritten * 1e3);
      std::printf("  relay of the rewritten bytes unmodified : %8.3f ms\n", relayed_output * 1e3);
      std::printf("  ratio rewrite/relay        : %8.3f   (goal < 0.10)\n", rw / relayed);
      // The rewritten relay is compared with the sum of the rewrite alone and the unmodified relay
      // of the source.
      std::printf("  ratio rewritten/(rewrite + unmodified) : %5.2f   (goal <= 2.00)\n", rewritten / (rw + relayed));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_proxy_relay: %s\n", e.what());
    status = 1;
  }
  std::error_code ec;
  // The error_code overload keeps a failed cleanup from throwing or changing the exit status.
  std::filesystem::remove_all(dir, ec);
  return status;
}
