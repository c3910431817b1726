#include "core/url.hpp"

#include <boost/url/encode.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <fmt/format.h>
#include <unicode/bytestream.h>
#include <unicode/idna.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/error.hpp"

namespace rh::url {
namespace {

namespace urls = boost::urls;

constexpr std::size_t kQuotedLimit = 200;  // longest URL text quoted in an error message
constexpr char kHexDigits[] = "0123456789ABCDEF";

// ---------------------------------------------------------------- characters

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool is_slash(char c, bool special) { return c == '/' || (special && c == '\\'); }

// The places of a URL whose allowed characters differ (RFC 3986 section 3).
enum class Place { userinfo, reg_name, path, query, fragment };

bool allowed_in(char c, Place place) {
  if (is_alpha(c) || is_digit(c)) return true;
  switch (c) {
    case '-': case '.': case '_': case '~':                       // unreserved
    case '!': case '$': case '&': case '\'': case '(': case ')':  // sub-delims
    case '*': case '+': case ',': case ';': case '=':
      return true;
    case ':':
      return place != Place::reg_name;
    case '@':
      return place != Place::userinfo && place != Place::reg_name;
    case '/':
      return place == Place::path || place == Place::query || place == Place::fragment;
    case '?':
      return place == Place::query || place == Place::fragment;
    default:
      return false;
  }
}

void append_escape(std::string& out, unsigned char byte) {
  out += '%';
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

// Appends the text with every character not allowed in the place percent-encoded; escapes
// already present are kept, a "%" that starts none becomes "%25".
void append_encoded(std::string& out, std::string_view text, Place place) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out.append(text.substr(i, 3));
      i += 2;
    } else if (allowed_in(c, place)) {
      out += c;
    } else {
      append_escape(out, static_cast<unsigned char>(c));
    }
  }
}

std::string quoted(std::string_view text) {
  if (text.size() <= kQuotedLimit) return fmt::format("\"{}\"", text);
  return fmt::format("\"{}...\"", text.substr(0, kQuotedLimit));
}

[[noreturn]] void fail(std::string_view text, std::string_view why) {
  throw Error(fmt::format("Invalid URL {}: {}", quoted(text), why));
}

// Drops leading and trailing control characters and spaces, and every tab and line break.
std::string strip(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// The scheme at the start of the text (letters, digits, "+-." after a letter, then ":"),
// lower-cased, or nothing.
std::optional<std::string> scheme_of(std::string_view text) {
  if (text.empty() || !is_alpha(text[0])) return std::nullopt;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') {
      std::string scheme(text.substr(0, i));
      for (char& s : scheme) s = ascii_lower(s);
      return scheme;
    }
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return std::nullopt;
}

bool is_special(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

// ---------------------------------------------------------------- hosts

// Maps a non-ASCII domain to its ASCII ("xn--") form as browsers do (UTS 46, non-transitional,
// hyphen and DNS length rules not enforced).
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  static const std::unique_ptr<const icu::IDNA> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<const icu::IDNA> made(icu::IDNA::createUTS46Instance(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  if (!idna) return std::nullopt;
  constexpr std::uint32_t kIgnored = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                     UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_EMPTY_LABEL |
                                     UIDNA_ERROR_LABEL_TOO_LONG |
                                     UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  icu::IDNAInfo info;
  UErrorCode status = U_ZERO_ERROR;
  idna->nameToASCII_UTF8(icu::StringPiece(domain.data(), static_cast<int32_t>(domain.size())),
                         sink, info, status);
  if (U_FAILURE(status) || (info.getErrors() & ~kIgnored) != 0) return std::nullopt;
  return out;
}

bool forbidden_in_domain(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u == 0x7F) return true;
  switch (c) {
    case '#': case '%': case '/': case ':': case '<': case '>': case '?': case '@':
    case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// The host of an http(s) URL: an IP literal as it is (lower-cased), otherwise the decoded
// domain lower-cased, through IDNA when it is not ASCII.
std::string clean_special_host(std::string_view raw, std::string_view whole) {
  if (raw.empty()) fail(whole, "the host is empty");
  if (raw.front() == '[') {
    std::string literal(raw);
    for (char& c : literal) c = ascii_lower(c);
    return literal;
  }
  std::string domain = decode(raw);
  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    for (char& c : domain) c = ascii_lower(c);
  } else {
    auto mapped = domain_to_ascii(domain);
    if (!mapped) fail(whole, "the host is not a valid domain name");
    domain = std::move(*mapped);
  }
  if (domain.empty()) fail(whole, "the host is empty");
  for (char c : domain) {
    if (forbidden_in_domain(c)) fail(whole, "the host holds a character not allowed in it");
  }
  return domain;
}

// ":port" for the port text after the host: digits only, at most 65535; empty text and the
// scheme's default port give nothing.
std::string clean_port(std::string_view digits, std::string_view scheme, std::string_view whole) {
  if (digits.empty()) return {};
  std::uint32_t value = 0;
  for (char c : digits) {
    if (!is_digit(c)) fail(whole, "the port is not a number");
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) fail(whole, "the port is out of range");
  }
  if (default_port(scheme) == value) return {};
  return fmt::format(":{}", value);
}

// ---------------------------------------------------------------- clean-up

// The components of a URL or reference, each already percent-encoded where needed.
struct Parts {
  std::string scheme;  // empty for a relative reference
  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

std::string serialize(const Parts& p) {
  std::string out;
  if (!p.scheme.empty()) out += p.scheme + ":";
  if (p.authority) out += "//" + *p.authority;
  out += p.path;
  if (p.query) out += "?" + *p.query;
  if (p.fragment) out += "#" + *p.fragment;
  return out;
}

// The cleaned authority (without the leading "//").
std::string clean_authority(std::string_view authority, std::string_view scheme,
                            std::string_view whole) {
  std::string out;
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    append_encoded(out, authority.substr(0, at), Place::userinfo);
    out += '@';
    authority.remove_prefix(at + 1);
  }
  std::size_t host_end = 0;
  if (!authority.empty() && authority.front() == '[') {
    host_end = authority.find(']');
    if (host_end == std::string_view::npos) fail(whole, "an IP literal is not closed by \"]\"");
    ++host_end;
  } else {
    host_end = std::min(authority.find(':'), authority.size());
  }
  std::string_view host = authority.substr(0, host_end);
  std::string_view after_host = authority.substr(host_end);
  std::string_view port;
  if (!after_host.empty()) {
    if (after_host.front() != ':') fail(whole, "unexpected text after the host");
    port = after_host.substr(1);
  }
  if (is_special(scheme)) {
    out += clean_special_host(host, whole);
  } else if (!host.empty() && host.front() == '[') {
    out += host;
  } else {
    append_encoded(out, host, Place::reg_name);
  }
  out += clean_port(port, scheme, whole);
  return out;
}

// Fills authority (when has_authority: the text then starts right after the slashes), path,
// query and fragment from everything after "scheme:", or from a whole relative reference.
void clean_rest(Parts& out, std::string_view rest, std::string_view scheme, bool has_authority,
                std::string_view whole) {
  bool special = is_special(scheme);
  if (has_authority) {
    std::size_t end = std::min(rest.find_first_of(special ? "/\\?#" : "/?#"), rest.size());
    out.authority = clean_authority(rest.substr(0, end), scheme, whole);
    rest.remove_prefix(end);
  }
  std::size_t path_end = std::min(rest.find_first_of("?#"), rest.size());
  std::string path(rest.substr(0, path_end));
  if (special) std::replace(path.begin(), path.end(), '\\', '/');
  append_encoded(out.path, path, Place::path);
  rest.remove_prefix(path_end);
  if (!rest.empty() && rest.front() == '?') {
    std::size_t query_end = std::min(rest.find('#'), rest.size());
    out.query.emplace();
    append_encoded(*out.query, rest.substr(1, query_end - 1), Place::query);
    rest.remove_prefix(query_end);
  }
  if (!rest.empty()) {  // starts with "#"
    out.fragment.emplace();
    append_encoded(*out.fragment, rest.substr(1), Place::fragment);
  }
}

std::size_t leading_slashes(std::string_view text, bool special) {
  std::size_t n = 0;
  while (n < text.size() && is_slash(text[n], special)) ++n;
  return n;
}

// The cleaned parts of an absolute URL.
Parts clean_absolute(std::string_view text) {
  std::string stripped = strip(text);
  std::string_view input = stripped;
  auto scheme = scheme_of(input);
  if (!scheme) fail(text, "it has no scheme");
  std::string_view rest = input.substr(scheme->size() + 1);
  Parts out;
  out.scheme = *scheme;
  if (is_special(*scheme)) {
    // "http:host", "http:/host", "http:\\\\host" and "http:///host" all name the host.
    clean_rest(out, rest.substr(leading_slashes(rest, true)), *scheme, true, text);
  } else if (rest.starts_with("//")) {
    clean_rest(out, rest.substr(2), *scheme, true, text);
  } else {
    clean_rest(out, rest, *scheme, false, text);
  }
  return out;
}

// ---------------------------------------------------------------- paths

bool is_single_dot(std::string_view s) {
  return s == "." || s == "%2e" || s == "%2E";
}

bool is_double_dot(std::string_view s) {
  if (s == "..") return true;
  if (s.size() != 4 && s.size() != 6) return false;
  std::string lowered(s);
  for (char& c : lowered) c = ascii_lower(c);
  return lowered == ".%2e" || lowered == "%2e." || lowered == "%2e%2e";
}

// Resolves "." and ".." segments (RFC 3986 section 5.2.4; like browsers, "%2e" counts as a
// dot). The escapes of all other segments stay as they are.
std::string remove_dot_segments(std::string_view path) {
  const bool absolute = path.starts_with('/');
  if (absolute) path.remove_prefix(1);
  std::vector<std::string_view> kept;
  while (true) {
    std::size_t slash = path.find('/');
    std::string_view segment = path.substr(0, slash);
    const bool last = slash == std::string_view::npos;
    if (is_double_dot(segment)) {
      if (!kept.empty()) kept.pop_back();
      if (last) kept.emplace_back();  // "a/.." ends with a slash: "a/"
    } else if (is_single_dot(segment)) {
      if (last) kept.emplace_back();
    } else {
      kept.push_back(segment);
    }
    if (last) break;
    path.remove_prefix(slash + 1);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  return out;
}

bool is_hierarchical(const Parts& p) { return p.authority || p.path.starts_with('/'); }

// The last steps every parsed or joined URL gets, then the RFC 3986 parser's check.
urls::url finish(Parts p, std::string_view whole) {
  if (is_hierarchical(p)) p.path = remove_dot_segments(p.path);
  if (is_special(p.scheme) && p.path.empty()) p.path = "/";
  // A path starting with "//" would read as an authority.
  if (!p.authority && p.path.starts_with("//")) p.path.insert(0, "/.");
  std::string text = serialize(p);
  auto parsed = urls::parse_uri(text);
  if (!parsed) fail(whole, parsed.error().message());
  return urls::url(*parsed);
}

Parts parts_of(const urls::url& u) {
  Parts p;
  p.scheme = u.scheme();
  if (u.has_authority()) p.authority = std::string(u.encoded_authority());
  p.path = u.encoded_path();
  if (u.has_query()) p.query = std::string(u.encoded_query());
  if (u.has_fragment()) p.fragment = std::string(u.encoded_fragment());
  return p;
}

// RFC 3986 section 5.2.3: the reference's path in place of the base path's last segment.
std::string merge_paths(const Parts& base, std::string_view ref_path) {
  if (base.authority && base.path.empty()) return "/" + std::string(ref_path);
  std::size_t slash = base.path.rfind('/');
  std::string merged = slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1);
  return merged + std::string(ref_path);
}

// RFC 3986 section 5.2.2 for a reference without a scheme (dot segments go in finish()).
Parts transform(const Parts& base, Parts ref) {
  Parts t;
  t.scheme = base.scheme;
  t.fragment = std::move(ref.fragment);
  if (ref.authority) {
    t.authority = std::move(ref.authority);
    t.path = std::move(ref.path);
    t.query = std::move(ref.query);
    return t;
  }
  t.authority = base.authority;
  if (ref.path.empty()) {
    t.path = base.path;
    t.query = ref.query ? std::move(ref.query) : base.query;
  } else {
    t.path = ref.path.starts_with('/') ? std::move(ref.path) : merge_paths(base, ref.path);
    t.query = std::move(ref.query);
  }
  return t;
}

// Whether the reference, with a scheme equal to the http(s) base's, is still relative: only
// "http://host" names a new authority, "http:x" and "http:/x" are read against the base.
bool same_special_scheme_relative(const Url& base, std::string_view scheme,
                                  std::string_view rest) {
  return base.is_http_or_https() && scheme == base.scheme() &&
         leading_slashes(rest.substr(0, 2), true) < 2;
}

}  // namespace

// ---------------------------------------------------------------- public

std::optional<std::uint16_t> Url::port() const {
  if (!url_.has_port()) return std::nullopt;
  return url_.port_number();
}

bool Url::is_http_or_https() const { return is_special(url_.scheme()); }

Url parse(std::string_view text) { return Url(finish(clean_absolute(text), text)); }

std::string join(const Url& base, std::string_view reference) {
  std::string stripped = strip(reference);
  std::string_view ref = stripped;
  if (auto scheme = scheme_of(ref)) {
    std::string_view rest = ref.substr(scheme->size() + 1);
    if (!same_special_scheme_relative(base, *scheme, rest)) return parse(ref).str();
    ref = rest;
  }

  const bool special = base.is_http_or_https();
  Parts cleaned;
  if (special && leading_slashes(ref.substr(0, 2), true) == 2) {
    clean_rest(cleaned, ref.substr(leading_slashes(ref, true)), base.scheme(), true, reference);
  } else if (!special && ref.starts_with("//")) {
    clean_rest(cleaned, ref.substr(2), base.scheme(), true, reference);
  } else {
    clean_rest(cleaned, ref, base.scheme(), false, reference);
  }

  Parts base_parts = parts_of(base.boost_url());
  const bool fragment_only = !cleaned.authority && cleaned.path.empty() && !cleaned.query &&
                             cleaned.fragment;
  if (!is_hierarchical(base_parts) && !fragment_only) {
    throw Error(fmt::format("Cannot resolve {} against {}: the base URL has no hierarchical path",
                            quoted(reference), quoted(base.text())));
  }
  return std::string(finish(transform(base_parts, std::move(cleaned)), reference).buffer());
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
    query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    std::string_view name = pair.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    pairs.emplace_back(decode_form(name), decode_form(value));
  }
  return pairs;
}

std::optional<std::string> query_param(const Url& url, std::string_view name) {
  if (!url.has_query()) return std::nullopt;
  for (auto& [key, value] : form_pairs(url.encoded_query())) {
    if (key == name) return std::move(value);
  }
  return std::nullopt;
}

bool scheme_is_http_or_https(std::string_view text) {
  try {
    return parse(text).is_http_or_https();
  } catch (const Error&) {
    return false;
  }
}

}  // namespace rh::url
