#pragma once
// A JSON number as the reader saw it (unsigned, negative or floating point), its conversion
// to the field kinds, and the float text form shared by the writer and the messages.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace rh::json {

struct Number {
  enum class Kind { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t u = 0;  // Kind::Unsigned
  std::int64_t i = 0;   // Kind::Signed (always negative when read from text)
  double f = 0;         // Kind::Float
};

// "integer `5`", "integer `-1`" or "floating point `7.0`".
std::string describe(const Number& n);

// Appends the shortest decimal text that reads back as the same value, keeping ".0" for
// integral values ("8.0", "0.001", "1e20", "1.5e-7"). The value must be finite.
void append_f64(std::string& out, double value);
std::string format_f64(double value);

// "string \"x\"" with the text escaped as Rust's debug form does (\" \\ \n \r \t \0 \u{1f}).
std::string describe_string(std::string_view text);

std::string invalid_type(std::string_view unexpected, std::string_view expected);
std::string invalid_value(std::string_view unexpected, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);

// Converts a number to an integer kind. On failure returns false and sets reason to the
// "invalid type" (a float) or "invalid value" (out of range) text.
template <class I>
bool number_to_integer(const Number& n, I& out, std::string& reason, std::string_view expected) {
  static_assert(std::is_integral_v<I>);
  using L = std::numeric_limits<I>;
  switch (n.kind) {
    case Number::Kind::Unsigned:
      if (n.u <= static_cast<std::uint64_t>(L::max())) {
        out = static_cast<I>(n.u);
        return true;
      }
      break;
    case Number::Kind::Signed:
      if constexpr (std::is_signed_v<I>) {
        if (n.i >= static_cast<std::int64_t>(L::min()) && n.i <= static_cast<std::int64_t>(L::max())) {
          out = static_cast<I>(n.i);
          return true;
        }
      } else {
        if (n.i >= 0 && static_cast<std::uint64_t>(n.i) <= static_cast<std::uint64_t>(L::max())) {
          out = static_cast<I>(n.i);
          return true;
        }
      }
      break;
    case Number::Kind::Float:
      reason = invalid_type(describe(n), expected);
      return false;
  }
  reason = invalid_value(describe(n), expected);
  return false;
}

inline double number_to_f64(const Number& n) {
  switch (n.kind) {
    case Number::Kind::Unsigned: return static_cast<double>(n.u);
    case Number::Kind::Signed: return static_cast<double>(n.i);
    case Number::Kind::Float: break;
  }
  return n.f;
}

}  // namespace rh::json
