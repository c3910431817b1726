#pragma once
// URLs from outside (pasted links, provider pages, playlists) read exactly as a browser reads
// them: the WHATWG URL parser and serialiser. In short:
//  - leading and trailing control characters and spaces are dropped, tabs and line breaks
//    inside are removed;
//  - the scheme is lower-cased; http, https, ws, wss, ftp and file are "special": backslashes
//    read as slashes, any number of slashes may follow "http:", the host is lower-cased
//    (hosts with non-ASCII characters go through IDNA to their "xn--" form, all-ASCII ones
//    are only lower-cased, IPv4 addresses in any of their old forms become dotted decimal),
//    the default port is dropped and an empty path is "/";
//  - each component percent-encodes only the characters the standard names for it (spaces,
//    non-ASCII bytes, quotes, "<", ">", "^" in a path...); everything else, "%" and "[" in a
//    path included, stays as it is;
//  - "." and ".." path segments are resolved ("%2e" counts as a dot).
// Functions that fail throw rh::Error with a message naming the URL and what is wrong.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rh::url {

namespace detail {
struct Record;
}

// An absolute URL after parsing. Cheap to copy; text() is its serialisation.
class Url {
 public:
  explicit Url(std::shared_ptr<const detail::Record> record);

  std::string_view text() const;
  std::string str() const { return std::string(text()); }
  // Lower-case scheme without the colon, for example "https".
  std::string_view scheme() const;
  // The host as serialised ("example.com", "127.0.0.1", "[::1]"); empty when there is none.
  std::string_view host() const;
  // The explicit port, if the URL has one other than the scheme's default.
  std::optional<std::uint16_t> port() const;
  std::string_view encoded_path() const;
  bool has_query() const;
  // The query without the "?" and still percent-encoded.
  std::string_view encoded_query() const;
  bool is_http_or_https() const;

  const detail::Record& record() const { return *record_; }

 private:
  std::shared_ptr<const detail::Record> record_;
};

// Parses an absolute URL (any scheme); throws rh::Error for text that is not one (no scheme,
// a special URL without a valid host, a bad port...).
Url parse(std::string_view text);

// Resolves a reference against a base URL as a browser does: "//host/x", "/x", "x", "../x",
// "?q", "#f"; an absolute reference stands alone. Returns the resolved URL's text; throws
// rh::Error when no URL results.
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
