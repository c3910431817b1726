#pragma once
// The stream route's query: form-decoded pairs read into ProxyStreamQuery, and the header map
// carried in its `headers` member.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace rh::playback {

struct ProxyStreamQuery {
  std::string url;                     // the upstream URL, as given (parsed later)
  std::optional<std::string> headers;  // the headers text, JSON, as given
};

// What the query says about access: every "token" value it carried, in order.
struct QueryDecodeResult {
  std::vector<std::string> tokens;
  // The query, or the decoder's message ("missing field `url`", "duplicate field `url`",
  // "duplicate field `headers`").
  std::variant<ProxyStreamQuery, std::string> query;
};

// Decodes the query as form data (see rh::url::form_pairs); pairs with other names are
// ignored.
QueryDecodeResult decode_proxy_query(std::string_view query_text);

using HeaderMap = std::unordered_map<std::string, std::string>;

// The members of a JSON object whose values are all strings (a repeated name keeps its last
// value); an empty map for anything else.
HeaderMap parse_header_map(std::string_view headers_text);

// An HTTP token (RFC 9110 tchar), upper-case letters allowed.
bool is_valid_header_name(std::string_view name);
// No control character except tab, and no DEL.
bool is_valid_header_value(std::string_view value);

}  // namespace rh::playback
