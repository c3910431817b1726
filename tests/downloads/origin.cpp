/*
 * Test origin handlers that serve a repeating pseudo-random byte pattern, a given string or a file
 * read from disk, plus SHA-256 helpers and an ffmpeg-made HLS stream. origin_file, content_file
 * and disk_file each build a piece_at function and hand it to serve, which chooses status and
 * headers from FileOptions and the request's Range header, then has send_body write the body piece
 * by piece with optional pauses and an optional early drop. origin_bytes and sha256_of_origin read
 * the same pattern as origin_file, so tests can compare a served file with its expected bytes or
 * digest. first_requests splits calls between two handlers by way of a shared atomic counter.
 */
#include "origin.hpp"

#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rh::downloads::test {
namespace {

namespace asio = boost::asio;
using Task = asio::awaitable<void>;

// The pattern repeats with this period, so the byte at any offset o equals the byte at o %
// kPeriod.
constexpr std::size_t kPeriod = 1048583;  // a prime

// Two periods of content, so any piece of up to one period is one view.
const std::string& pattern() {
  // Built once, on the first call, by a function-local static initializer.
  static const std::string text = [] {
    std::string s(2 * kPeriod, '\0');
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < kPeriod; ++i) {
      // xorshift64*
      x ^= x >> 12;
      x ^= x << 25;
      x ^= x >> 27;
      // Each byte is the top 8 bits of the state multiplied by the xorshift64* constant.
      s[i] = static_cast<char>((x * 0x2545F4914F6CDD1Dull) >> 56);
    }
    // The second copy lets any view of up to kPeriod bytes stay contiguous: a view at offset
    // kPeriod-10 of 100 bytes covers the first copy's last 10 bytes and the second copy's first
    // 90, which is exactly how the sequence continues.
    std::copy(s.begin(), s.begin() + kPeriod, s.begin() + kPeriod);
    return s;
  }();
  return text;
}

// Callers keep n at or below kPeriod; origin_bytes, send_body through its clamp, and
// sha256_of_origin all do.
std::string_view origin_view(std::uint64_t offset, std::size_t n) {
  return std::string_view(pattern()).substr(static_cast<std::size_t>(offset % kPeriod), n);
}

// The N of "bytes=N-", if that is what the request asks for.
std::optional<std::uint64_t> range_start(const rh::test::ServerRequest& request) {
  auto range = request.header("range");
  // Only open-ended ranges count: "bytes=0-99" does not end in '-' and gives nullopt, so the whole
  // body is served.
  if (!range || !range->starts_with("bytes=") || !range->ends_with("-")) return std::nullopt;
  // Drops "bytes=" (6 chars) and the final '-': "bytes=1000-" (11 chars) gives substr(6, 4) =
  // "1000".
  std::string_view digits = std::string_view(*range).substr(6, range->size() - 7);
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // from_chars rejects a sign or an empty string, and the end check rejects trailing characters,
  // so "bytes=-500", "bytes=-" and "bytes=10x-" all give nullopt.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

Task pause_for(Exchange& ex, std::chrono::milliseconds pause) {
  // A zero or negative pause returns at once, with no timer.
  if (pause.count() <= 0) co_return;
  asio::steady_timer timer(ex.executor());
  timer.expires_after(pause);
  co_await timer.async_wait(asio::use_awaitable);
}

// Sends bytes [from, to) of a body whose pieces come from `piece_at`.
Task send_body(Exchange& ex, std::uint64_t from, std::uint64_t to, const FileOptions& options,
               const std::function<std::string_view(std::uint64_t, std::size_t)>& piece_at) {
  // Clamping keeps a zero piece size from looping forever and keeps every piece within one
  // origin_view.
  const std::size_t piece = std::clamp<std::size_t>(options.piece, 1, kPeriod);
  for (std::uint64_t at = from; at < to;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(piece, to - at));
    co_await ex.write(piece_at(at, n));
    at += n;
    // No pause follows the last piece.
    if (at < to) co_await pause_for(ex, options.pause);
  }
}

Task serve(Exchange& ex, std::uint64_t size, const FileOptions& options,
           const std::function<std::string_view(std::uint64_t, std::size_t)>& piece_at) {
  std::uint64_t from = 0;
  unsigned status = 200;
  ServerHeaders headers{{"Content-Type", options.content_type}};
  headers.insert(headers.end(), options.headers.begin(), options.headers.end());
  // Without options.ranges, a Range header is ignored and the full body comes back with 200.
  if (options.ranges) {
    headers.emplace_back("Accept-Ranges", "bytes");
    if (auto start = range_start(ex.request())) {
      // A start at or past the end gets 416: with size 1000, "bytes=1000-" is refused and no body
      // is sent.
      if (*start >= size) {
        ServerHeaders unsatisfiable{{"Content-Range", "bytes */" + std::to_string(size)}};
        co_await ex.reply(416, std::string(), std::move(unsatisfiable));
        co_return;
      }
      from = *start;
      status = 206;
      // For size 300007 and start 1000 this reads "bytes 1000-300006/300007".
      headers.emplace_back("Content-Range",
                           "bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" + std::to_string(size));
    }
  }
  // Chunked replies announce no length; otherwise the length is the remaining bytes, size - from.
  co_await ex.start(status, std::move(headers),
                    options.chunked ? std::nullopt : std::optional<std::uint64_t>(size - from));
  if (!options.cut_after) {
    co_await send_body(ex, from, size, options, piece_at);
    co_return;
  }
  // The announced length still covers the full remainder, so the peer sees a short body: content
  // of 500 bytes with cut_after 30 sends 30 bytes and then drops the connection.
  co_await send_body(ex, from, std::min(size, from + *options.cut_after), options, piece_at);
  ex.drop();
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Throws rather than returning empty, so an unreadable path cannot pass for an empty file.
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string origin_bytes(std::uint64_t offset, std::size_t n) {
  std::string out;
  out.reserve(n);
  while (out.size() < n) {
    // Reading in steps of at most one period lets n exceed kPeriod, because each step is one valid
    // view.
    const std::size_t step = std::min<std::size_t>(n - out.size(), kPeriod);
    out.append(origin_view(offset + out.size(), step));
  }
  return out;
}

Handler origin_file(std::uint64_t size, FileOptions options) {
  return [size, options](Exchange& ex) -> Task {
    // Named: g++ 12 may destroy temporaries of a co_await expression twice.
    const std::function<std::string_view(std::uint64_t, std::size_t)> piece_at = [](std::uint64_t at, std::size_t n) {
      return origin_view(at, n);
    };
    co_await serve(ex, size, options, piece_at);
  };
}

Handler disk_file(std::filesystem::path path, FileOptions options) {
  return [path, options](Exchange& ex) -> Task {
    // Named: g++ 12 may destroy temporaries of a co_await expression twice.
    const Handler serve_content = content_file(read_file(path), options);
    co_await serve_content(ex);
  };
}

Handler content_file(std::string content, FileOptions options) {
  // The shared_ptr lets every copy of the handler, and every piece_at made from it, share one
  // string and keep it alive while a reply is under way.
  return [content = std::make_shared<const std::string>(std::move(content)), options](Exchange& ex) -> Task {
    const std::function<std::string_view(std::uint64_t, std::size_t)> piece_at = [content](std::uint64_t at,
                                                                                           std::size_t n) {
      return std::string_view(*content).substr(static_cast<std::size_t>(at), n);
    };
    co_await serve(ex, content->size(), options, piece_at);
  };
}

Handler first_requests(std::shared_ptr<std::atomic<int>> counter, int failures, Handler failing, Handler rest) {
  return [counter, failures, failing, rest](Exchange& ex) -> Task {
    // fetch_add returns the earlier count, so the first `failures` calls, counted across every
    // handler built with this counter, go to `failing` and every later call goes to `rest`.
    if (counter->fetch_add(1) < failures) {
      co_await failing(ex);
    } else {
      co_await rest(ex);
    }
  };
}

Handler drop_after(std::uint64_t sent, std::uint64_t announced) {
  return [sent, announced](Exchange& ex) -> Task {
    // Announces `announced` bytes with no headers, sends only the first `sent` pattern bytes, then
    // drops the connection.
    co_await ex.start(200, ServerHeaders{}, announced);
    const std::string head = origin_bytes(0, static_cast<std::size_t>(sent));
    if (sent > 0) co_await ex.write(head);
    ex.drop();
  };
}

Handler silent() {
  // Never answers; the exchange stays open until the client closes it.
  return [](Exchange& ex) -> Task { co_await ex.until_peer_closes(); };
}

std::string sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    // Lowercase hex, high nibble first, two characters per digest byte.
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

namespace {
// Owns one EVP digest context for its whole lifetime; hex finishes the digest, so every add comes
// before the single call to hex.
struct Hasher {
  Hasher() : ctx(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr); }
  ~Hasher() { EVP_MD_CTX_free(ctx); }
  void add(std::string_view d) { EVP_DigestUpdate(ctx, d.data(), d.size()); }
  std::string hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, digest, &len);
    static const char* h = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
      out += h[digest[i] >> 4];
      out += h[digest[i] & 15];
    }
    return out;
  }
  EVP_MD_CTX* ctx;
};
}  // namespace

std::string sha256_of_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file gives a marker string instead of throwing, so an equality check against a
  // digest fails and shows the path.
  if (!in) return "(missing " + path.string() + ")";
  Hasher h;
  std::string buf(1 << 20, '\0');
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    // gcount covers a short final read: the read that reaches end of file still adds its bytes
    // before the stream state ends the loop.
    h.add(std::string_view(buf.data(), static_cast<std::size_t>(in.gcount())));
  }
  return h.hex();
}

// Hashes the same bytes origin_file serves for this size, without building the whole body in
// memory.
std::string sha256_of_origin(std::uint64_t size) {
  Hasher h;
  for (std::uint64_t at = 0; at < size;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPeriod, size - at));
    h.add(origin_view(at, n));
    at += n;
  }
  return h.hex();
}

HlsStream make_hls_stream(const std::filesystem::path& folder, int seconds) {
  std::filesystem::create_directories(folder);
  const std::string playlist = (folder / "index.m3u8").string();
  const std::string segments = (folder / "seg%03d.ts").string();
  const std::string duration = std::to_string(seconds);
  // Renders one second of a lavfi test source per second requested, as MPEG-2 video at 10 frames
  // per second with a keyframe every 10 frames, cut into one-second segments; hls_list_size 0
  // keeps every segment in the playlist.
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc=size=96x64:rate=10", "-t", duration, "-c:v", "mpeg2video", "-g", "10",
                                   "-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_segment_filename",
                                   segments, playlist};
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp("ffmpeg", args.data());
    // If exec fails, the child exits with 127, which the check below reports as a failure.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("ffmpeg could not make the HLS stream");

  HlsStream out;
  out.folder = folder;
  out.playlist = read_file(folder / "index.m3u8");
  Hasher h;
  std::istringstream lines(out.playlist);
  for (std::string line; std::getline(lines, line);) {
    // Lines that are neither blank nor '#' tags are segment names; the digest and total_bytes
    // cover the segments joined in playlist order.
    if (line.empty() || line[0] == '#') continue;
    out.segment_names.push_back(line);
    const std::string body = read_file(folder / line);
    h.add(body);
    out.total_bytes += body.size();
  }
  out.sha256 = h.hex();
  return out;
}

void serve_hls(rh::test::HttpTestServer& server, const HlsStream& stream, const std::string& prefix,
               FileOptions segment_options) {
  server.route("/" + prefix + "/index.m3u8", rh::test::respond(200, stream.playlist,
                                                               {{"Content-Type", "application/vnd.apple.mpegurl"}}));
  for (const auto& name : stream.segment_names) {
    // Each segment is read from disk afresh on every request, through disk_file.
    server.route("/" + prefix + "/" + name, disk_file(stream.folder / name, segment_options));
  }
}

}  // namespace rh::downloads::test
