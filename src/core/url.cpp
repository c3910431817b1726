/*
 * Wraps detail::parse_record for the rest of the program. A Url holds a shared, immutable Record,
 * and its accessors return views into that record's strings, so a view stays valid while some Url
 * sharing the record is alive. parse runs the parser with no base, and join runs it with the
 * base's record. Both turn a ParseFailure into rh::Error quoting the input. The escaping helpers
 * work on plain text, and query_param reads a Url's encoded query through form_pairs.
 */
#include "core/url.hpp"

#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <fmt/format.h>
#include <unicode/unistr.h>

#include "core/error.hpp"
#include "core/url_record.hpp"

namespace rh::url {
namespace {

namespace urls = boost::urls;

constexpr std::size_t kQuotedLimit = 200;  // longest URL text quoted in an error message

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Expects a character that passed is_hex. OR-ing with 0x20 folds upper-case letters to lower case,
// so 'F' gives 'f' - 'a' + 10 = 15.
int hex_value(char c) { return (c >= '0' && c <= '9') ? c - '0' : (c | 0x20) - 'a' + 10; }

std::string quoted(std::string_view text) {
  // Texts over kQuotedLimit bytes keep their first 200 bytes and end with "..." inside the quotes,
  // so an error message stays bounded.
  if (text.size() <= kQuotedLimit) return fmt::format("\"{}\"", text);
  return fmt::format("\"{}...\"", text.substr(0, kQuotedLimit));
}

}  // namespace

Url::Url(std::shared_ptr<const detail::Record> record) : record_(std::move(record)) {}

std::string_view Url::text() const { return record_->href; }
std::string_view Url::scheme() const { return record_->scheme; }
std::string_view Url::host() const {
  return record_->host ? std::string_view(*record_->host) : std::string_view();
}
std::optional<std::uint16_t> Url::port() const { return record_->port; }
std::string_view Url::encoded_path() const { return record_->path_text; }
bool Url::has_query() const { return record_->query.has_value(); }
std::string_view Url::encoded_query() const {
  return record_->query ? std::string_view(*record_->query) : std::string_view();
}
bool Url::is_http_or_https() const { return record_->scheme == "http" || record_->scheme == "https"; }

Url parse(std::string_view text) {
  try {
    // With no base record, a relative reference such as "/x" fails with "it has no scheme".
    return Url(std::make_shared<const detail::Record>(detail::parse_record(text, nullptr)));
  } catch (const detail::ParseFailure& failure) {
    throw Error(fmt::format("Invalid URL {}: {}", quoted(text), failure.why));
  }
}

std::string join(const Url& base, std::string_view reference) {
  try {
    // Only the serialised text is kept; the temporary record's href is moved out.
    return std::move(detail::parse_record(reference, &base.record()).href);
  } catch (const detail::ParseFailure& failure) {
    throw Error(fmt::format("Cannot resolve {} against {}: {}", quoted(reference),
                            quoted(base.text()), failure.why));
  }
}

std::string join(std::string_view base, std::string_view reference) {
  return join(parse(base), reference);
}

std::string encode_query_value(std::string_view text) {
  return urls::encode(text, urls::unreserved_chars);
}

std::string encode_path_segment(std::string_view text) {
  return urls::encode(text, urls::unreserved_chars);
}

std::string decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Example: "%41" gives "A", while a trailing "%4" or "%zz" is copied byte by byte.
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query) {
  // Plus signs become spaces before escapes are decoded, so "%2B" still yields a literal "+".
  auto decode_form = [](std::string_view part) {
    std::string spaced(part);
    for (char& c : spaced) {
      if (c == '+') c = ' ';
    }
    // Ill-formed UTF-8 becomes U+FFFD, as the form decoder of browsers does.
    std::string valid;
    icu::UnicodeString::fromUTF8(decode(spaced)).toUTF8String(valid);
    return valid;
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    // Consumes the pair and its "&"; the last pair has no "&", so the whole rest is consumed.
    query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
    // Empty pairs, such as the one in "a=1&&b=2", yield no entry.
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    std::string_view name = pair.substr(0, eq);
    // A pair with no "=" gives its whole text as the name and an empty value; any later "=" signs
    // stay in the value.
    std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    pairs.emplace_back(decode_form(name), decode_form(value));
  }
  return pairs;
}

std::optional<std::string> query_param(const Url& url, std::string_view name) {
  if (!url.has_query()) return std::nullopt;
  for (auto& [key, value] : form_pairs(url.encoded_query())) {
    // The first match wins, and later repeats of the name are not looked at.
    if (key == name) return std::move(value);
  }
  return std::nullopt;
}

bool scheme_is_http_or_https(std::string_view text) {
  try {
    // Any text that parse rejects counts as not http or https.
    return parse(text).is_http_or_https();
  } catch (const Error&) {
    return false;
  }
}

}  // namespace rh::url
