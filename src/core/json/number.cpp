/*
 * Builds the wording of reading errors and the text form of doubles. describe names a Number as
 * the messages show it; append_f64 rearranges the shortest round-trip digits that to_chars gives
 * into plain or exponent layout; describe_string quotes and escapes text byte by byte; the
 * remaining functions put a reason into fixed sentences. number_to_integer and the readers combine
 * these into the reason of a ReadError.
 */
#include "core/json/number.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

namespace rh::json {

std::string describe(const Number& n) {
  switch (n.kind) {
    case Number::Kind::Unsigned: return fmt::format("integer `{}`", n.u);
    case Number::Kind::Signed: return fmt::format("integer `{}`", n.i);
    case Number::Kind::Float: break;
  }
  // A float is named through the same layout as written text, so 7 is described as floating point
  // `7.0`.
  return "floating point `" + format_f64(n.f) + "`";
}

// Shortest round-trip digits from to_chars, laid out as Rust's ryu does: plain decimals for
// values from 1e-5 up to 1e16 (integral ones keeping ".0"), exponent form beyond ("1e20").
void append_f64(std::string& out, double value) {
  // Zero is written directly; signbit keeps the sign of negative zero, which the == test cannot
  // tell apart.
  if (value == 0) {
    out.append(std::signbit(value) ? "-0.0" : "0.0");
    return;
  }
  char buf[64];
  // Scientific form yields the shortest round-trip digits as d.ddde±XX, for example 1234.5 gives
  // "1.2345e+03".
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  // Dropping the point leaves the bare digits: "1.2345e+03" gives digits 12345 and exp10 3, so kk
  // is 4 and k is -1.
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  const int exp10 = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  const int length = static_cast<int>(digits.size());
  const int kk = exp10 + 1;  // value = 0.digits * 10^kk
  const int k = kk - length;
  // Integral values up to 16 integer digits: 8.0 comes as "8e+00", so digits 8, kk 1, k 0, written
  // "8.0"; 1e15 is "1" with 15 zeros and ".0".
  if (k >= 0 && kk <= 16) {
    out.append(digits);
    out.append(static_cast<std::size_t>(kk - length), '0');
    out.append(".0");
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(digits);
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.append(std::to_string(kk - 1));
  }
}

std::string format_f64(double value) {
  std::string out;
  append_f64(out, value);
  return out;
}

std::string describe_string(std::string_view text) {
  std::string out = "string \"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '\0': out.append("\\0"); break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out.append(fmt::format("\\u{{{:x}}}", c));
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string invalid_type(std::string_view unexpected, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", unexpected, expected);
}

std::string invalid_value(std::string_view unexpected, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", unexpected, expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }

std::string duplicate_field(std::string_view name) { return fmt::format("duplicate field `{}`", name); }

}  // namespace rh::json
