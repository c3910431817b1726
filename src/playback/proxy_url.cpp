/*
 * Builds proxy addresses by percent-encoding each part into one string. Prefix and suffix are made
 * separately so a playlist rewrite can reuse them around many targets. JSON string literals come
 * from nlohmann::json.
 */
#include "playback/proxy_url.hpp"

#include <array>

#include <nlohmann/json.hpp>

namespace rh::playback {

namespace {

// Lookup table built at compile time: true only for ASCII letters, digits and "-._~".
constexpr std::array<bool, 256> kUnreserved = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
  return t;
}();

}  // namespace

// Written straight into the string's storage (sized for the worst case, then cut back): a
// rewritten playlist encodes a link for every line, so this is the proxy's hottest loop.
void append_url_component(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::size_t start = out.size();
  // Worst case is three output bytes per input byte; the final resize trims to what was written.
  // For example, "a b" becomes "a%20b".
  out.resize(start + text.size() * 3);
  char* p = out.data() + start;
  for (unsigned char c : text) {
    if (kUnreserved[c]) {
      *p++ = static_cast<char>(c);
    } else {
      p[0] = '%';
      p[1] = kHex[c >> 4];
      p[2] = kHex[c & 0x0F];
      p += 3;
    }
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
}

std::string encode_url_component(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  append_url_component(out, text);
  return out;
}

std::string proxy_stream_prefix(std::uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/proxy/stream?url=";
}

// When headers_text is nullopt, the headers parameter is left out; an empty string still gives
// "&headers=".
std::string proxy_stream_suffix(std::optional<std::string_view> headers_text, std::string_view token) {
  std::string out;
  if (headers_text) {
    out += "&headers=";
    append_url_component(out, *headers_text);
  }
  out += "&token=";
  append_url_component(out, token);
  return out;
}

std::string proxy_stream_url(std::uint16_t port, std::string_view target,
                             std::optional<std::string_view> headers_text, std::string_view token) {
  std::string out = proxy_stream_prefix(port);
  append_url_component(out, target);
  out += proxy_stream_suffix(headers_text, token);
  return out;
}

void append_json_string(std::string& out, std::string_view text) {
  // The replace handler turns invalid UTF-8 into U+FFFD instead of throwing; with ensure_ascii
  // false, other non-ASCII text stays as raw UTF-8.
  out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace rh::playback
