#pragma once
// Addresses under which the stream proxy serves an upstream resource:
//   http://127.0.0.1:{port}/proxy/stream?url={target}[&headers={headers text}]&token={token}
// Every part is encoded with encode_url_component, which the proxy's form decoding reads back
// exactly. The token is the proxy's per-process secret; without it the stream route answers 403.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rh::playback {

// Keeps ASCII letters, digits and "-._~"; every other byte becomes %XX (upper-case hex).
std::string encode_url_component(std::string_view text);
void append_url_component(std::string& out, std::string_view text);

// The fixed parts around the target URL, so that a playlist rewrite builds them once.
// prefix: "http://127.0.0.1:{port}/proxy/stream?url="
// suffix: "&headers={encoded headers text}" when given, then "&token={encoded token}".
std::string proxy_stream_prefix(std::uint16_t port);
std::string proxy_stream_suffix(std::optional<std::string_view> headers_text, std::string_view token);

std::string proxy_stream_url(std::uint16_t port, std::string_view target,
                             std::optional<std::string_view> headers_text, std::string_view token);

// Appends `text` as a JSON string literal (invalid UTF-8 replaced by U+FFFD).
void append_json_string(std::string& out, std::string_view text);

// The headers text: the map as compact JSON, {"Name":"value",...}, members in the map's order;
// "{}" when empty.
template <class Map>
std::string headers_json_text(const Map& headers) {
  std::string out = "{";
  bool first = true;
  for (const auto& [name, value] : headers) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, name);
    out += ':';
    append_json_string(out, value);
  }
  out += '}';
  return out;
}

}  // namespace rh::playback
