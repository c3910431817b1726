#pragma once
// The parts of a parsed URL, as the URL parser fills them, and the pieces of the parser that
// url.cpp's public functions are built on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rh::url::detail {

struct Record {
  std::string scheme;  // lower-case, without ":"
  std::string username;  // percent-encoded
  std::string password;
  std::optional<std::string> host;  // serialised: domain, dotted IPv4, "[v6]", opaque or ""
  std::optional<std::uint16_t> port;  // absent when none or the scheme's default
  bool opaque_path = false;  // "mailto:x": the path is one opaque text, not segments
  std::string opaque;  // the opaque path
  std::vector<std::string> path;  // the segments of a hierarchical path
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // Filled by serialise().
  std::string href;
  std::string path_text;

  bool special() const;
  // Writes href and path_text from the parts.
  void serialise();
};

// Why a text is no URL, for the caller's message.
struct ParseFailure {
  const char* why;
};

// The URL parser: `input` read on its own (base null) or against `base`. Throws ParseFailure.
Record parse_record(std::string_view input, const Record* base);

// The scheme's default port, if it is special and has one.
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

// The host parser: an IPv6 literal in brackets, an opaque host (not special), or a domain
// (percent-decoded, through IDNA, an IPv4 address when it ends in a number). Returns the
// serialised host. Throws ParseFailure.
std::string parse_host(std::string_view input, bool opaque);

// A domain (UTF-8, percent-decoded) through IDNA to its ASCII form, lower-cased; an all-ASCII
// domain is only lower-cased. Cost linear in its length. Throws ParseFailure.
std::string domain_to_ascii(std::string_view domain);

}  // namespace rh::url::detail
