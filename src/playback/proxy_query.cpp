/*
 * Reads the stream route's query and the header map it carries. decode_proxy_query walks the form
 * pairs once, gathering every token while taking `url` and `headers` at most once each.
 * parse_header_map then turns the headers text into a map, and the two validators screen each name
 * and value before it goes upstream.
 */
#include "playback/proxy_query.hpp"

#include "core/json/value.hpp"
#include "core/url.hpp"

namespace rh::playback {

QueryDecodeResult decode_proxy_query(std::string_view query_text) {
  QueryDecodeResult result;
  std::optional<std::string> url;
  std::optional<std::string> headers;
  std::optional<std::string> error;
  for (auto& [name, value] : url::form_pairs(query_text)) {
    if (name == "token") {
      result.tokens.push_back(std::move(value));
    } else if (error) {
      continue;  // the first decoding error stands; tokens are still collected
    } else if (name == "url") {
      // A repeat becomes the error even when the first value was good: "url=a&url=b&token=t" gives
      // "duplicate field `url`", with the token still collected.
      if (url) error = "duplicate field `url`";
      else url = std::move(value);
    } else if (name == "headers") {
      if (headers) error = "duplicate field `headers`";
      else headers = std::move(value);
    }
  }
  // Checked only after the loop, so a duplicate met earlier is the message reported, not the
  // missing url.
  if (!error && !url) error = "missing field `url`";
  if (error) {
    result.query = std::move(*error);
  } else {
    result.query = ProxyStreamQuery{std::move(*url), std::move(headers)};
  }
  return result;
}

HeaderMap parse_header_map(std::string_view headers_text) {
  HeaderMap map;
  const auto parsed = json::try_parse_loose(headers_text);
  if (!parsed || !parsed->is_object()) return map;
  for (const auto& [name, value] : parsed->items()) {
    // One value that is not a string, such as a number, empties the whole map instead of dropping
    // that member.
    if (!value.is_string()) return {};
    map[name] = value.get<std::string>();
  }
  return map;
}

bool is_valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool is_valid_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

}  // namespace rh::playback
