// The URL parser: a state machine over the input's bytes, as browsers run it. Non-ASCII
// bytes are only ever percent-encoded byte by byte (or decoded for a host), so working on
// UTF-8 bytes gives the same result as working on code points.
#include <unicode/unistr.h>

#include <cstdint>
#include <string>

#include "core/url_record.hpp"

namespace rh::url::detail {
namespace {

// Marks the end of input. Bytes are read as unsigned char, 0 to 255, so -1 cannot match one.
constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

[[noreturn]] void fail(const char* why) { throw ParseFailure{why}; }

// ---------------------------------------------------------------- percent-encode sets

bool in_c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7E; }
// The sets nest: query adds to the C0 control set, special-query and path add to query, and
// userinfo adds to path. Fragment adds to the C0 control set on its own.
bool in_fragment_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool in_query_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool in_special_query_set(unsigned char c) { return in_query_set(c) || c == '\''; }
bool in_path_set(unsigned char c) {
  return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}
bool in_userinfo_set(unsigned char c) {
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
         (c >= '[' && c <= '^') || c == '|';
}

// Copies c unless it is in the set; a byte in the set becomes "%" and two upper-case hex digits,
// so a space gives "%20".
template <class InSet>
void append_encoded(std::string& out, char c, InSet in_set) {
  const auto u = static_cast<unsigned char>(c);
  if (!in_set(u)) {
    out += c;
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[u >> 4];
  out += kHex[u & 0xF];
}

// ---------------------------------------------------------------- path pieces

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }

// Only lengths 2, 4 and 6 can spell ".." with or without "%2e", and lower-casing lets "%2E" match
// too.
bool is_double_dot(std::string_view s) {
  if (s.size() != 2 && s.size() != 4 && s.size() != 6) return false;
  std::string lowered(s);
  for (char& c : lowered) c = ascii_lower(c);
  return lowered == ".." || lowered == ".%2e" || lowered == "%2e." || lowered == "%2e%2e";
}

bool is_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_drive_letter(std::string_view s) { return is_drive_letter(s) && s[1] == ':'; }
// True for "C:" alone or followed by a slash, backslash, "?" or "#", so "C:x" does not count.
bool starts_with_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

void shorten_path(Record& url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_normalized_drive_letter(url.path[0])) return;
  if (!url.path.empty()) url.path.pop_back();
}

// The input with leading and trailing C0 controls and spaces dropped, tabs and line breaks
// removed, and bytes that are not UTF-8 as U+FFFD.
std::string preprocess(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  bool ascii = true;
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  // ASCII input is returned as built; only input with a byte at or above 0x80 pays for the UTF-8
  // round trip through ICU.
  if (ascii) return out;
  std::string valid;
  icu::UnicodeString::fromUTF8(out).toUTF8String(valid);
  return valid;
}

// Each case below reads one byte. A state that steps p back makes the next state read the same
// byte again.
enum class State {
  scheme_start, scheme, no_scheme, special_relative_or_authority, path_or_authority, relative,
  relative_slash, special_authority_slashes, special_authority_ignore_slashes, authority, host,
  port, file, file_slash, file_host, path_start, path, opaque_path, query, fragment,
};

}  // namespace

bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

// These are the ports that parsing drops. file and non-special schemes have none, so any explicit
// port they carry stays.
std::optional<std::uint16_t> default_port(std::string_view s) {
  if (s == "http" || s == "ws") return 80;
  if (s == "https" || s == "wss") return 443;
  if (s == "ftp") return 21;
  return std::nullopt;
}

bool Record::special() const { return is_special_scheme(scheme); }

// Builds path_text and href from the fields; parse_record calls it last, so both reflect the
// finished record.
void Record::serialise() {
  path_text.clear();
  if (opaque_path) {
    path_text = opaque;
  } else {
    for (const auto& segment : path) {
      path_text += '/';
      path_text += segment;
    }
  }
  // Reserved whole: a long host or path would otherwise pass through copies of twice its size.
  href.clear();
  // The extra 16 bytes leave room for the separators and up to five port digits.
  href.reserve(scheme.size() + username.size() + password.size() + (host ? host->size() : 0) +
               path_text.size() + (query ? query->size() : 0) + (fragment ? fragment->size() : 0) + 16);
  href += scheme;
  href += ':';
  if (host) {
    href += "//";
    // Userinfo is written only when one of its parts is non-empty, and an empty password drops its
    // colon.
    if (!username.empty() || !password.empty()) {
      href += username;
      if (!password.empty()) {
        href += ':';
        href += password;
      }
      href += '@';
    }
    href += *host;
    if (port) {
      href += ':';
      href += std::to_string(*port);
    }
  } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
    href += "/.";  // a path starting with "//" would read as a host
  }
  href += path_text;
  if (query) {
    href += '?';
    href += *query;
  }
  if (fragment) {
    href += '#';
    href += *fragment;
  }
}

// Runs the state machine over the preprocessed input and returns a serialised Record, or throws
// ParseFailure. base, when given, supplies what a relative reference leaves out.
Record parse_record(std::string_view text, const Record* base) {
  const std::string in = preprocess(text);
  const auto n = static_cast<std::ptrdiff_t>(in.size());
  Record url;
  State state = State::scheme_start;
  std::string buffer;
  // Set by the first "@" in the authority; each later "@" moves the text before it into the
  // userinfo as well.
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  // What follows the current byte.
  auto remaining_starts_with = [&](std::ptrdiff_t p, char c) { return p + 1 < n && in[static_cast<std::size_t>(p + 1)] == c; };

  // p can step back to re-read a byte, and at the end it reaches n with c set to kEof. A state
  // that steps back from there makes its new state see kEof again.
  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = p < n ? static_cast<unsigned char>(in[static_cast<std::size_t>(p)]) : kEof;
    switch (state) {
      case State::scheme_start:
        if (is_alpha(c)) {
          buffer += ascii_lower(static_cast<char>(c));
          state = State::scheme;
        } else {
          state = State::no_scheme;
          --p;
        }
        break;

      case State::scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += ascii_lower(static_cast<char>(c));
        } else if (c == ':') {
          url.scheme = std::move(buffer);
          buffer.clear();
          if (url.scheme == "file") {
            state = State::file;
          } else if (url.special() && base && base->scheme == url.scheme) {
            state = State::special_relative_or_authority;
          } else if (url.special()) {
            state = State::special_authority_slashes;
          } else if (remaining_starts_with(p, '/')) {
            state = State::path_or_authority;
            ++p;
          } else {
            // Anything else after the colon, as in "mailto:a@b", is an opaque path kept as text.
            url.opaque_path = true;
            state = State::opaque_path;
          }
        } else {
          buffer.clear();
          state = State::no_scheme;
          // The text was not a scheme after all. The buffer is dropped, and p = -1 makes no_scheme
          // read the input again from its first byte.
          p = -1;
        }
        break;

      case State::no_scheme:
        if (!base) fail("it has no scheme");
        // Against a base with an opaque path, only a fragment reference such as "#f" resolves.
        if (base->opaque_path && c != '#') fail("the base URL has no hierarchical path");
        if (base->opaque_path) {
          url.scheme = base->scheme;
          url.opaque_path = true;
          url.opaque = base->opaque;
          url.query = base->query;
          url.fragment = "";
          state = State::fragment;
        } else {
          // Any other reference is read again from its first byte, as relative, or as file when
          // the base is a file URL.
          state = base->scheme != "file" ? State::relative : State::file;
          --p;
        }
        break;

      case State::special_relative_or_authority:
        if (c == '/' && remaining_starts_with(p, '/')) {
          state = State::special_authority_ignore_slashes;
          ++p;
        } else {
          state = State::relative;
          --p;
        }
        break;

      case State::path_or_authority:
        if (c == '/') {
          state = State::authority;
        } else {
          state = State::path;
          --p;
        }
        break;

      case State::relative:
        url.scheme = base->scheme;
        if (c == '/' || (url.special() && c == '\\')) {
          state = State::relative_slash;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::fragment;
          } else if (c != kEof) {
            url.query.reset();
            shorten_path(url);
            state = State::path;
            --p;
          }
        }
        break;

      case State::relative_slash:
        // In a special URL, two slashes in any mix with backslashes start a new authority. A
        // single slash keeps the base's host and starts an absolute path.
        if (url.special() && (c == '/' || c == '\\')) {
          state = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = State::authority;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          state = State::path;
          --p;
        }
        break;

      case State::special_authority_slashes:
        state = State::special_authority_ignore_slashes;
        // Both slashes are consumed when present; otherwise the byte is read again, so "http:h"
        // with no base still gets host h.
        if (c == '/' && remaining_starts_with(p, '/')) {
          ++p;
        } else {
          --p;
        }
        break;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state = State::authority;
          --p;
        }
        break;

      case State::authority:
        if (c == '@') {
          // A second "@" puts "%40" before the text buffered since the previous one, so in "u@v@h"
          // the username is "u%40v".
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            // The first colon splits user from password, and later colons are escaped into the
            // password.
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.password : url.username, b, in_userinfo_set);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          if (at_sign_seen && buffer.empty()) fail("the host is empty");
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::host;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::host:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) fail("the host is empty");
          url.host = parse_host(buffer, !url.special());
          buffer.clear();
          state = State::port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          --p;
          if (url.special() && buffer.empty()) fail("the host is empty");
          url.host = parse_host(buffer, !url.special());
          buffer = std::string();  // a long host's room is not needed again
          state = State::path_start;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case State::port:
        if (is_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          if (!buffer.empty()) {
            std::uint32_t value = 0;
            for (char d : buffer) {
              value = value * 10 + static_cast<std::uint32_t>(d - '0');
              // The check inside the loop stops a long run of digits before it can overflow 32
              // bits.
              if (value > 65535) fail("the port is out of range");
            }
            if (default_port(url.scheme) == value) {
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(value);
            }
            buffer.clear();
          }
          state = State::path_start;
          --p;
        } else {
          fail("the port is not a number");
        }
        break;

      case State::file:
        url.scheme = "file";
        url.host = "";
        if (c == '/' || c == '\\') {
          state = State::file_slash;
        } else if (base && base->scheme == "file") {
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::fragment;
          } else if (c != kEof) {
            url.query.reset();
            // A reference that starts with a drive letter replaces the base's whole path instead
            // of only its last segment.
            if (!starts_with_drive_letter(std::string_view(in).substr(static_cast<std::size_t>(p)))) {
              shorten_path(url);
            } else {
              url.path.clear();
            }
            state = State::path;
            --p;
          }
        } else {
          state = State::path;
          --p;
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          // "/x" against a file base keeps the base's host and its drive letter, unless x starts
          // with its own drive letter.
          if (base && base->scheme == "file") {
            url.host = base->host;
            if (!starts_with_drive_letter(std::string_view(in).substr(static_cast<std::size_t>(p))) &&
                !base->path.empty() && is_normalized_drive_letter(base->path[0])) {
              url.path.push_back(base->path[0]);
            }
          }
          state = State::path;
          --p;
        }
        break;

      case State::file_host:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_drive_letter(buffer)) {
            state = State::path;  // the buffer is the path's first segment
          } else if (buffer.empty()) {
            url.host = "";
            state = State::path_start;
          } else {
            std::string host = parse_host(buffer, !url.special());
            // "localhost" is written as an empty host.
            if (host == "localhost") host.clear();
            url.host = std::move(host);
            buffer.clear();
            state = State::path_start;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::path_start:
        if (url.special()) {
          state = State::path;
          // In a special URL the first slash or backslash is consumed here, because serialising
          // writes a "/" before each segment.
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query = "";
          state = State::query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::fragment;
        } else if (c != kEof) {
          state = State::path;
          if (c != '/') --p;
        }
        break;

      case State::path:
        if (c == kEof || c == '/' || (url.special() && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (url.special() && c == '\\');
          // Example: "/a/b/../c" gives the segments a and c. "/a/.." ends in an empty segment, so
          // it serialises as "/". A "." segment vanishes unless it is last, where it leaves a
          // trailing slash.
          if (is_double_dot(buffer)) {
            shorten_path(url);
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot(buffer) && !slash) {
            url.path.emplace_back();
          } else if (!is_single_dot(buffer)) {
            // A file URL's first segment "C|" becomes "C:".
            if (url.scheme == "file" && url.path.empty() && is_drive_letter(buffer)) buffer[1] = ':';
            url.path.push_back(std::move(buffer));
          }
          buffer.clear();
          if (c == '?') {
            url.query = "";
            state = State::query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::fragment;
          }
        } else {
          // Bytes are escaped as they arrive, and "%" is not in the path set, so "%2e" reaches the
          // dot checks above as written.
          append_encoded(buffer, static_cast<char>(c), in_path_set);
        }
        break;

      case State::opaque_path:
        if (c == '?') {
          url.query = "";
          state = State::query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::fragment;
        } else if (c == ' ' && (remaining_starts_with(p, '?') || remaining_starts_with(p, '#'))) {
          url.opaque += "%20";  // kept apart from the query or fragment that follows
        } else if (c != kEof) {
          // An opaque path escapes only controls and non-ASCII bytes.
          append_encoded(url.opaque, static_cast<char>(c), in_c0_control_set);
        }
        break;

      case State::query:
        if (c == '#' || c == kEof) {
          // The query is buffered and escaped when it ends, and special schemes also escape "'".
          for (char b : buffer) {
            append_encoded(*url.query, b, url.special() ? in_special_query_set : in_query_set);
          }
          buffer.clear();
          if (c == '#') {
            url.fragment = "";
            state = State::fragment;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::fragment:
        if (c != kEof) append_encoded(*url.fragment, static_cast<char>(c), in_fragment_set);
        break;
    }
    // The loop ends only once kEof has been handled with p at the end, not when a state stepped
    // back from it.
    if (c == kEof && p >= n) break;
  }
  url.serialise();
  return url;
}

}  // namespace rh::url::detail
