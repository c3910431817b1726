/*
 * Text helpers for the player's logs. debug_string quotes and escapes text, and debug_number
 * always gives a fraction or a trimmed exponent. number_text gives the plain shortest fixed form.
 * trim_end_white_space strips Unicode white space by decoding UTF-8 backwards from the end, and
 * redact_secrets masks the values of the token= and headers= query parameters.
 */
#include "playback/player_text.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace rh::playback {

std::string debug_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{{{:x}}}", c);
        else out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

namespace {

std::string to_chars_text(double value, std::chars_format format) {
  // 400 bytes holds any double in fixed form. On any to_chars error, fmt's formatting is used
  // instead.
  std::array<char, 400> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, format);
  if (ec != std::errc{}) return fmt::format("{}", value);
  return std::string(buf.data(), end);
}

}  // namespace

std::string debug_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const double magnitude = std::fabs(value);
  // Zero stays in fixed form (0.0). For example, 0.0001 prints in fixed form, while 0.00001 goes
  // to the exponent form.
  if (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16)) {
    // "1e+21" -> "1e21", "1e-07" -> "1e-7"
    std::string s = to_chars_text(value, std::chars_format::scientific);
    const auto e = s.find('e');
    std::string mantissa = s.substr(0, e);
    std::string exponent = s.substr(e + 1);
    bool negative = false;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
      negative = exponent[0] == '-';
      exponent.erase(0, 1);
    }
    while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
    return mantissa + "e" + (negative ? "-" : "") + exponent;
  }
  std::string s = to_chars_text(value, std::chars_format::fixed);
  // For example, 25 gives "25" from to_chars, which then becomes "25.0".
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

std::string number_text(double value) {
  // NaN and the infinities use fmt's spelling (nan, inf, -inf).
  if (!std::isfinite(value)) return fmt::format("{}", value);
  // This also turns -0 into "0", where to_chars would print "-0".
  if (value == 0) return "0";
  return to_chars_text(value, std::chars_format::fixed);
}

namespace {

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

}  // namespace

std::string_view trim_end_white_space(std::string_view text) {
  while (!text.empty()) {
    // Find the start of the last UTF-8 sequence.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4) --start;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data() + start);
    const std::size_t n = text.size() - start;
    // For example, U+3000 is the bytes E3 80 80: n = 3 and cp = (0x3 << 12) | (0 << 6) | 0 =
    // 0x3000, which is white space and is removed.
    std::uint32_t cp = 0;
    if (n == 1 && p[0] < 0x80) cp = p[0];
    else if (n == 2 && (p[0] & 0xE0) == 0xC0) cp = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    else if (n == 3 && (p[0] & 0xF0) == 0xE0) cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    else return text;  // four-byte sequences and broken ones are never white space
    if (!is_white_space(cp)) return text;
    // One character is removed, and the loop then looks at the new last character.
    text.remove_suffix(n);
  }
  return text;
}

namespace {

bool is_encoded_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '%' || c == '+';
}

}  // namespace

std::string redact_secrets(std::string_view text) {
  static constexpr std::array<std::string_view, 2> kSecretKeys = {"token=", "headers="};
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // A key counts only right after '?' or '&', so "xtoken=" inside a path or a value is copied
    // unchanged.
    const bool at_parameter = i > 0 && (text[i - 1] == '?' || text[i - 1] == '&');
    bool redacted = false;
    if (at_parameter) {
      for (std::string_view key : kSecretKeys) {
        if (text.substr(i, key.size()) != key) continue;
        out += key;
        out += "***";
        i += key.size();
        // The values are percent-encoded: they end at the first other character.
        while (i < text.size() && is_encoded_char(text[i])) ++i;
        redacted = true;
        break;
      }
    }
    // Each byte that starts no secret is copied as it is. For example, "a?token=ab%2F&x=1" gives
    // "a?token=***&x=1".
    if (!redacted) out += text[i++];
  }
  return out;
}

}  // namespace rh::playback
