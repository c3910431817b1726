// Hosts of URLs: IPv6 and IPv4 addresses, opaque hosts and domains, parsed and serialised.
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/url.hpp"
#include "core/url_record.hpp"

namespace rh::url::detail {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

[[noreturn]] void fail(const char* why) { throw ParseFailure{why}; }

// ---------------------------------------------------------------- IPv6

using Ipv6 = std::array<std::uint16_t, 8>;

// Reads the text between the brackets into eight 16-bit pieces. piece is the next slot to fill.
// compress is the slot where "::" stands, or -1. Pieces read after "::" are moved to the end once
// the text is read.
Ipv6 parse_ipv6(std::string_view in) {
  Ipv6 address{};
  int piece = 0;
  int compress = -1;
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return k < in.size() ? in[k] : '\0'; };
  const char* const bad = "the IPv6 address is not valid";
  // A leading colon must be part of "::". That "::" claims slot 0 as zero, and compress becomes 1.
  if (at(i) == ':') {
    if (at(i + 1) != ':') fail(bad);
    i += 2;
    compress = ++piece;
  }
  while (i < in.size()) {
    // A ninth piece cannot fit.
    if (piece == 8) fail(bad);
    // A colon here is the second one of a "::" in the middle, because the first was consumed after
    // the previous piece. A second "::" fails.
    if (in[i] == ':') {
      if (compress >= 0) fail(bad);
      ++i;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // At most four hex digits are read; a fifth then fails below as an unexpected character.
    while (length < 4 && i < in.size() && is_hex(in[i])) {
      value = value * 16 + static_cast<unsigned>(hex_value(in[i]));
      ++i;
      ++length;
    }
    // A dot means the digits just read begin an embedded IPv4 address. They are read again as
    // decimal, and at most six pieces may be used so that two slots remain for it.
    if (i < in.size() && in[i] == '.') {
      if (length == 0) fail(bad);
      i -= static_cast<std::size_t>(length);
      if (piece > 6) fail(bad);
      int numbers_seen = 0;
      while (i < in.size()) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (in[i] == '.' && numbers_seen < 4) {
            ++i;
          } else {
            fail(bad);
          }
        }
        if (i >= in.size() || !is_digit(in[i])) fail(bad);
        while (i < in.size() && is_digit(in[i])) {
          const int number = in[i] - '0';
          if (ipv4_piece < 0) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            fail(bad);
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) fail(bad);
          ++i;
        }
        address[static_cast<std::size_t>(piece)] =
            static_cast<std::uint16_t>(address[static_cast<std::size_t>(piece)] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) fail(bad);
      break;
    }
    if (i < in.size() && in[i] == ':') {
      ++i;
      // A trailing single colon, as in "1:", fails.
      if (i >= in.size()) fail(bad);
    } else if (i < in.size()) {
      fail(bad);
    }
    address[static_cast<std::size_t>(piece)] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  // Moves the pieces read after "::" to the end, last one first. For "::1", compress is 1 and
  // piece ends at 2, so one swap puts 1 in slot 7 and zero in slot 1.
  if (compress >= 0) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[static_cast<std::size_t>(piece)],
                address[static_cast<std::size_t>(compress + swaps - 1)]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    // Without "::", all eight pieces must be given.
    fail(bad);
  }
  return address;
}

std::string serialise_ipv6(const Ipv6& address) {
  // The first longest run of two or more zero pieces is written as "::".
  int compress = -1;
  // best starts at 1, so a lone zero piece is written as "0" rather than compressed.
  int best = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && address[static_cast<std::size_t>(j)] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (int i = 0; i < 8; ++i) {
    const std::uint16_t piece = address[static_cast<std::size_t>(i)];
    // Zeros inside the compressed run are left out, and the first non-zero piece ends the run.
    if (ignore_zero && piece == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // At slot 0 both colons are written; elsewhere the previous piece already wrote one.
      // Example: 1,0,0,0,0,0,0,2 gives "[1::2]".
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int digit = (piece >> shift) & 0xF;
      if (digit != 0 || started || shift == 0) {
        out += kHex[digit];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// ---------------------------------------------------------------- IPv4

constexpr std::uint64_t kNumberCap = std::uint64_t{1} << 40;  // far above any valid address

// One part of an IPv4 address: decimal, "0x" hex or "0" octal. Values are capped, which keeps
// every comparison the parser makes exact.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view in) {
  // An empty part, as in "1..2", is no number.
  if (in.empty()) return std::nullopt;
  int radix = 10;
  // "0x" with no digits after it reads as 0, because the digit loop does not run.
  if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
    in.remove_prefix(2);
    radix = 16;
  } else if (in.size() >= 2 && in[0] == '0') {
    in.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : in) {
    int digit = -1;
    if (radix == 16 && is_hex(c)) digit = hex_value(c);
    // In octal, '8' and '9' reject the part, so "09" is not a number.
    if (radix != 16 && is_digit(c) && c - '0' < radix) digit = c - '0';
    if (digit < 0) return std::nullopt;
    // The cap times 16 still fits in 64 bits, so a long digit run cannot wrap.
    value = std::min(kNumberCap, value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit));
  }
  return value;
}

// The labels of a host. Only the last few matter to an address: a host of more than
// `most` labels gives its first `most + 1` only, enough to see it is too long to be one.
std::vector<std::string_view> split_dots(std::string_view in, std::size_t most) {
  std::vector<std::string_view> parts;
  // Example: with most 5, "a.b.c.d.e.f.g" yields six labels, "a" to "f", and the rest is not
  // split.
  while (parts.size() <= most) {
    const std::size_t dot = in.find('.');
    parts.push_back(in.substr(0, dot));
    if (dot == std::string_view::npos) break;
    in.remove_prefix(dot + 1);
  }
  return parts;
}

bool ends_in_a_number(std::string_view in) {
  // The last label, or the one before it when the host ends in a dot.
  if (!in.empty() && in.back() == '.') {
    // A host that is only "." has no last label.
    if (in.size() == 1) return false;
    in.remove_suffix(1);
  }
  const std::size_t dot = in.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? in : in.substr(dot + 1);
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  // This also catches hex labels such as "0x1f"; an empty label gives nullopt.
  return parse_ipv4_number(last).has_value();
}

std::string parse_ipv4(std::string_view in) {
  auto parts = split_dots(in, 5);
  // One trailing dot is allowed, so "1.2.3.4." reads as four numbers.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  const char* const bad = "the IPv4 address is not valid";
  if (parts.size() > 4) fail(bad);
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) fail(bad);
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    // Every number except the last must fit in one byte.
    if (numbers[i] > 255) fail(bad);
  }
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) fail(bad);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// ---------------------------------------------------------------- domains

bool forbidden_host_char(char c) {
  switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Domains also refuse C0 controls, DEL, and any "%" still left, which means an escape that did not
// decode.
bool forbidden_domain_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return forbidden_host_char(c) || u < 0x20 || c == '%' || u == 0x7F;
}

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && is_hex(in[i + 1]) && is_hex(in[i + 2])) {
      out += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

}  // namespace

// Turns host text into its serialised form. opaque is true for hosts of non-special schemes, which
// are percent-encoded rather than mapped.
std::string parse_host(std::string_view in, bool opaque) {
  if (!in.empty() && in.front() == '[') {
    // The size check stops a lone "[" from counting as closed by itself.
    if (in.size() < 2 || in.back() != ']') fail("an IPv6 address is not closed by \"]\"");
    return serialise_ipv6(parse_ipv6(in.substr(1, in.size() - 2)));
  }
  if (opaque) {
    std::string out;
    for (char c : in) {
      if (forbidden_host_char(c)) fail("the host holds a character not allowed in it");
      const auto u = static_cast<unsigned char>(c);
      // Controls and non-ASCII bytes are escaped byte by byte with upper-case hex, while forbidden
      // characters fail instead.
      if (u < 0x20 || u > 0x7E) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += '%';
        out += kHex[u >> 4];
        out += kHex[u & 0xF];
      } else {
        out += c;
      }
    }
    return out;
  }
  // Bytes that are not UTF-8 read as U+FFFD, which IDNA refuses.
  std::string domain;
  // Escapes are decoded first, so "%41" is the letter A before domain_to_ascii lower-cases it.
  icu::UnicodeString::fromUTF8(percent_decode(in)).toUTF8String(domain);
  std::string ascii = domain_to_ascii(domain);
  if (ascii.empty()) fail("the host is empty");
  for (char c : ascii) {
    if (forbidden_domain_char(c)) fail("the host holds a character not allowed in it");
  }
  // A host ending in a numeric label must be a valid IPv4 address, or it fails.
  if (ends_in_a_number(ascii)) return parse_ipv4(ascii);
  return ascii;
}

}  // namespace rh::url::detail
