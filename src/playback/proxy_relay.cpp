/*
 * Fetches one upstream resource for the stream route and chooses one of three reply shapes.
 * proxy_stream parses and checks the address, builds the header list, opens the response, and then
 * routes by address and content type. Playlists are read whole, decoded and rewritten through
 * RewrittenPlaylist. Segments, images and bodies of small or undeclared length are read whole and
 * repaired. Anything else streams through UpstreamStreamedBody. A failed or oversized read becomes
 * 502 instead of an exception.
 */
#include "playback/proxy_relay.hpp"

#include "core/url.hpp"
#include "playback/playlist_links.hpp"
#include "playback/playlist_rewrite.hpp"
#include "playback/proxy_client.hpp"
#include "playback/proxy_text.hpp"
#include "playback/segment_repair.hpp"

namespace rh::playback {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The upstream content type when it is visible ASCII and tabs only, else "".
std::string content_type_text(const UpstreamResponse& response) {
  // A missing header gives "", and a value with any control or non-ASCII byte is dropped whole, so
  // it is never echoed into the reply.
  std::string value = response.header("content-type").value_or("");
  for (unsigned char c : value) {
    if (c != '\t' && (c < 32 || c > 126)) return {};
  }
  return value;
}

std::optional<std::uint64_t> parse_length(const std::optional<std::string>& text) {
  // More than 19 digits is refused up front: nineteen nines stay below 2^64, so the loop cannot
  // overflow; an empty or signed value such as "+5" gives none.
  if (!text || text->empty() || text->size() > 19) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

// The whole body, or nullopt when it grows past `cap`. Throws when the transfer fails.
Task<std::optional<std::string>> read_whole_body(UpstreamResponse& response, std::uint64_t cap) {
  std::string body;
  // The declared length only rejects early and sizes the buffer; the loop still counts the real
  // bytes, which may run past what was declared.
  if (auto declared = parse_length(response.header("content-length"))) {
    if (*declared > cap) co_return std::nullopt;
    body.reserve(static_cast<size_t>(*declared));
  }
  while (true) {
    const std::string_view chunk = co_await response.next_chunk();
    if (chunk.empty()) break;
    // Checked before appending, so the body never exceeds cap; reaching exactly cap is accepted.
    if (body.size() + chunk.size() > cap) co_return std::nullopt;
    body.append(chunk);
  }
  co_return body;
}

class UpstreamStreamedBody final : public StreamedBody {
 public:
  explicit UpstreamStreamedBody(std::unique_ptr<UpstreamResponse> response) : response_(std::move(response)) {}
  Task<std::string_view> next_chunk() override { return response_->next_chunk(); }

 private:
  std::unique_ptr<UpstreamResponse> response_;
};

// A rewritten playlist, measured in one pass that holds its first bytes. One that is longer
// than those is sent as a stream: the held bytes, then the rest produced a piece at a time.
class RewrittenPlaylist final : public StreamedBody {
 public:
  // Pieces after the held bytes are built around this size; next() adds whole lines until it has
  // at least this much, so a piece can run one line longer.
  static constexpr std::size_t kPiece = 1024 * 1024;

  RewrittenPlaylist(std::string text, PlaylistLinks links) : text_(std::move(text)), links_(std::move(links)) {}
  // Copying is deleted because measured_.rest views text_ and the append callback captures this; a
  // copy would still point into the original.
  RewrittenPlaylist(const RewrittenPlaylist&) = delete;
  RewrittenPlaylist& operator=(const RewrittenPlaylist&) = delete;

  // Rewrites the text once, holding the first `hold` bytes; false past `limit`.
  bool measure(std::uint64_t limit, std::size_t hold) {
    const AppendLink append = [this](std::string& out, std::string_view ref) { links_.append(out, ref); };
    auto measured = measure_rewrite(text_, append, limit, hold);
    if (!measured) return false;
    measured_ = std::move(*measured);
    return true;
  }
  const MeasuredRewrite& measured() const { return measured_; }
  std::string take_held() { return std::move(measured_.held); }

  Task<std::string_view> next_chunk() override {
    // The first call hands out the held bytes; they must stay alive until the following call,
    // which frees them.
    if (!held_sent_) {
      held_sent_ = true;
      co_return std::string_view(measured_.held);
    }
    // Swapped with an empty string to release memory of up to the hold size for the rest of a long
    // stream; clear() would keep the capacity.
    std::string().swap(measured_.held);  // sent: its view is no longer in use
    piece_.clear();
    // Once rest is done, next() appends nothing and the empty view ends the body; without rest the
    // second call ends it at once.
    if (measured_.rest) measured_.rest->next(piece_, kPiece);
    co_return std::string_view(piece_);
  }

 private:
  const std::string text_;
  const PlaylistLinks links_;
  MeasuredRewrite measured_;
  bool held_sent_ = false;
  std::string piece_;
};

Task<ProxyReply> playlist_reply(UpstreamResponse& response, const std::string& content_type,
                                const url::Url& base, const ProxyState& state, const ProxyStreamQuery& query) {
  std::optional<std::string> bytes;
  try {
    // Transfer exceptions are swallowed, so a failed read and an oversized body both end as 502
    // below.
    bytes = co_await read_whole_body(response, kMaxPlaylistBytes);
  } catch (const std::exception&) {
  }
  if (!bytes) co_return empty_reply(502);
  std::string text = decode_body_text(*bytes, charset_of_content_type(content_type));
  // The raw bytes are dropped as soon as they are decoded, so only the text copy is held while
  // rewriting.
  bytes.reset();
  auto body = std::make_unique<RewrittenPlaylist>(std::move(text),
                                                      PlaylistLinks(base, state.port, query.headers, state.token));
  // Measured before anything is sent, so that the reply carries its exact length and a playlist
  // that would rewrite past the limit is refused whole.
  if (!body->measure(kMaxRewrittenPlaylistBytes, kHeldRewriteBytes)) co_return empty_reply(502);
  ProxyReply reply;
  // The upstream status is kept, so a 404 playlist body is still rewritten and sent with that
  // status.
  reply.status = response.status();
  reply.headers.emplace_back("content-type", "application/vnd.apple.mpegurl");
  reply.headers.emplace_back("access-control-allow-origin", "*");
  // No rest means the held bytes are the whole output; the plain body then gets its content-length
  // from the writer.
  if (!body->measured().rest) {
    reply.body = body->take_held();  // sent like any held body, in one write
    co_return reply;
  }
  // A streamed body has no length of its own; this header lets the writer stop at exactly this
  // many bytes and keep the connection alive.
  reply.headers.emplace_back("content-length", std::to_string(body->measured().length));
  reply.stream = std::move(body);
  co_return reply;
}

Task<ProxyReply> buffered_reply(UpstreamResponse& response, const std::string& content_type) {
  std::optional<std::string> body;
  try {
    body = co_await read_whole_body(response, kMaxBufferedBytes);
  } catch (const std::exception&) {
  }
  if (!body) co_return empty_reply(502);
  const TransportStreamRepair repair = repair_transport_stream(*body);
  ProxyReply reply;
  reply.status = response.status();
  reply.headers.emplace_back("access-control-allow-origin", "*");
  reply.headers.emplace_back("accept-ranges", "bytes");
  // Anything labelled as an image is relabelled video/mp2t even when repair did not recognise it;
  // an empty content type sends no header at all.
  if (repair.is_transport_stream || contains(content_type, "image")) {
    reply.headers.emplace_back("content-type", "video/mp2t");
  } else if (!content_type.empty()) {
    reply.headers.emplace_back("content-type", content_type);
  }
  reply.body = std::move(*body);
  // The body is kept whole, and body_offset makes the writer skip the bytes that repair marked as
  // bad.
  reply.body_offset = repair.skip;
  co_return reply;
}

ProxyReply streamed_reply(std::unique_ptr<UpstreamResponse> response) {
  ProxyReply reply;
  reply.status = response->status();
  reply.headers.emplace_back("access-control-allow-origin", "*");
  reply.headers.emplace_back("accept-ranges", "bytes");
  // Only these three pass through, so a ranged fetch keeps its status together with content-range,
  // and content-length lets the writer keep the connection alive.
  for (const char* name : {"content-type", "content-length", "content-range"}) {
    if (auto value = response->header(name)) reply.headers.emplace_back(name, std::move(*value));
  }
  reply.stream = std::make_unique<UpstreamStreamedBody>(std::move(response));
  return reply;
}

bool should_buffer(std::string_view url_text, std::string_view content_type, const UpstreamResponse& response) {
  // Matched anywhere in the URL, query included, so "/clip.tsx" or "?x=.jpg" also buffers.
  for (std::string_view ext : {".ts", ".png", ".jpg", ".jpeg"}) {
    if (contains(url_text, ext)) return true;
  }
  if (contains(content_type, "image") || contains(content_type, "video/mp2t")) return true;
  const auto declared = parse_length(response.header("content-length"));
  // Buffered unless a declared length reaches kStreamingThreshold; for example 40000000 streams
  // while 30000000, or no usable content-length, buffers up to kMaxBufferedBytes.
  return !(declared && *declared >= kStreamingThreshold);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> upstream_headers(const HeaderMap& map,
                                                                  const std::optional<std::string>& range) {
  std::vector<std::pair<std::string, std::string>> headers;
  if (range) headers.emplace_back("range", *range);
  // Only these two spellings suppress the default; a key "USER-AGENT" gets the default added and
  // its own value sent as well.
  if (!map.contains("User-Agent") && !map.contains("user-agent")) {
    headers.emplace_back("user-agent", std::string(kDefaultUserAgent));
  }
  // Order follows unordered_map iteration, not the JSON order, and pairs with invalid names or
  // values are dropped silently.
  for (const auto& [name, value] : map) {
    if (is_valid_header_name(name) && is_valid_header_value(value)) headers.emplace_back(name, value);
  }
  return headers;
}

Task<ProxyReply> proxy_stream(const ProxyState& state, const ProxyStreamQuery& query,
                              std::optional<std::string> range) {
  std::optional<url::Url> base;
  try {
    base = url::parse(query.url);
  } catch (const std::exception&) {
    co_return empty_reply(400);
  }
  // Overlong addresses are refused before any connection is opened.
  if (base->text().size() > kMaxUpstreamAddressBytes) co_return empty_reply(400);
  // Only http and https are fetched; anything else (file:, ftp:, data:) is never read.
  if (!base->is_http_or_https()) co_return empty_reply(502);

  // Headers text that is not a JSON object of strings gives an empty map, so the fetch carries
  // only the range and the default user agent.
  const HeaderMap map = query.headers ? parse_header_map(*query.headers) : HeaderMap{};
  UpstreamRequest request{base->str(), upstream_headers(map, range)};

  std::unique_ptr<UpstreamResponse> response;
  try {
    response = co_await open_upstream(*state.client, std::move(request));
  } catch (const std::exception&) {
    co_return empty_reply(502);
  }
  // Read once and shared by every branch below, including the header it may send.
  const std::string content_type = content_type_text(*response);

  // The raw query url is searched, so ".m3u8" anywhere in it, even in a parameter, takes the
  // playlist path; a content type containing "mpegurl" also selects it.
  if (contains(query.url, ".m3u8") || contains(content_type, "mpegurl")) {
    co_return co_await playlist_reply(*response, content_type, *base, state, query);
  }
  // Both held branches read the response by reference while it stays owned here; only
  // streamed_reply takes ownership.
  if (should_buffer(query.url, content_type, *response)) {
    co_return co_await buffered_reply(*response, content_type);
  }
  // Ownership moves into the reply's stream, which keeps the upstream transfer open until the
  // writer drains or drops it.
  co_return streamed_reply(std::move(response));
}

}  // namespace rh::playback
