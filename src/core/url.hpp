#pragma once
// URLs from outside (pasted links, provider pages, playlists) read the way a browser reads
// them, on top of Boost.URL, which follows RFC 3986 strictly. Before parsing, the text gets a
// browser-like clean-up:
//  - leading and trailing control characters and spaces are dropped, tabs and line breaks
//    inside are removed;
//  - the scheme is lower-cased;
//  - in http and https URLs backslashes read as slashes, any number of slashes may follow
//    "http:", the host is lower-cased (non-ASCII hosts go through IDNA to their "xn--" form),
//    the default port is dropped and an empty path becomes "/";
//  - every character that RFC 3986 does not allow where it stands (spaces, non-ASCII bytes,
//    quotes, braces, a "%" that starts no escape...) is percent-encoded;
//  - "." and ".." segments of hierarchical paths are resolved ("%2e" counts as a dot); other
//    escapes stay as they are.
// Functions that fail throw rh::Error with a message naming the URL and what is wrong.

#include <boost/url/url.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rh::url {

// An absolute URL after the clean-up. Cheap to copy; text() is its serialisation.
class Url {
 public:
  explicit Url(boost::urls::url parsed) : url_(std::move(parsed)) {}

  std::string_view text() const { return url_.buffer(); }
  std::string str() const { return std::string(url_.buffer()); }
  // Lower-case scheme without the colon, for example "https".
  std::string_view scheme() const { return url_.scheme(); }
  // The host as it stands in the URL (lower-case and ASCII for http and https).
  std::string_view host() const { return url_.encoded_host(); }
  // The explicit port, if the URL has one other than the scheme's default.
  std::optional<std::uint16_t> port() const;
  std::string_view encoded_path() const { return url_.encoded_path(); }
  bool has_query() const { return url_.has_query(); }
  // The query without the "?" and still percent-encoded.
  std::string_view encoded_query() const { return url_.encoded_query(); }
  bool is_http_or_https() const;

  const boost::urls::url& boost_url() const { return url_; }

 private:
  boost::urls::url url_;
};

// Parses an absolute URL (any scheme) after the clean-up; throws rh::Error for text that is
// not one (no scheme, an http(s) URL without a valid host, a bad port...).
Url parse(std::string_view text);

// Resolves a reference against a base URL as a browser does (RFC 3986 section 5 with the
// clean-up): "//host/x", "/x", "x", "../x", "?q", "#f"; an absolute reference stands alone.
// Returns the resolved URL's text; throws rh::Error when base or reference is unusable.
std::string join(const Url& base, std::string_view reference);
std::string join(std::string_view base, std::string_view reference);

// Percent-encodes every byte of the UTF-8 text except ASCII letters, digits and "-._~",
// with upper-case hex digits: "a b/é" gives "a%20b%2F%C3%A9". One function, two names, so
// callers say what they are building.
std::string encode_query_value(std::string_view text);
std::string encode_path_segment(std::string_view text);

// Decodes "%XX" escapes to bytes. A "%" that starts no valid escape stays as it is, and "+"
// stays a plus sign.
std::string decode(std::string_view text);

// The pairs of a query (without the leading "?") read as form data: pairs split at "&",
// empty pairs skipped, name and value split at the first "=", "+" read as a space, escapes
// decoded, and invalid UTF-8 replaced by U+FFFD. Order and repeats are kept.
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query);

// The decoded value of the first query parameter with this (decoded) name, if any.
std::optional<std::string> query_param(const Url& url, std::string_view name);

// True when the text parses as an absolute http or https URL.
bool scheme_is_http_or_https(std::string_view text);

}  // namespace rh::url
