#pragma once
// A cursor over JSON text that the record reader pulls tokens from. It sees the raw tokens
// (so duplicate keys and integer/float kinds can be told apart) and reports errors the way
// serde_json does: the same wording, and the line and column where reading stopped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json/number.hpp"
#include "core/json/read_error.hpp"
#include "core/json/value.hpp"

namespace rh::json {

enum class SyntaxError {
  EofWhileParsingList,
  EofWhileParsingObject,
  EofWhileParsingString,
  EofWhileParsingValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedSomeIdent,
  ExpectedSomeValue,
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  InvalidUnicodeCodePoint,
  ControlCharacterWhileParsingString,
  KeyMustBeAString,
  LoneLeadingSurrogateInHexEscape,
  TrailingComma,
  TrailingCharacters,
  UnexpectedEndOfHexEscape,
  RecursionLimitExceeded,
};

std::string_view syntax_error_text(SyntaxError code);

class TextReader {
 public:
  // Arrays and objects may nest this deep minus one (the outermost value is level 1).
  static constexpr int kDepthLimit = 128;

  explicit TextReader(std::string_view text)
      : begin_(text.data()), cur_(text.data()), end_(text.data() + text.size()) {}

  // Skips blanks (space, tab, line feed, carriage return) and returns the next byte, or -1
  // at the end of the text.
  int peek_ws() {
    while (cur_ != end_) {
      const char c = *cur_;
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
      ++cur_;
    }
    return -1;
  }
  void eat() { ++cur_; }

  // Errors positioned where the reader stopped (after the last byte read)...
  [[noreturn]] void fail(SyntaxError code) const;
  [[noreturn]] void fail(std::string reason) const;
  // ...or at the byte it was looking at.
  [[noreturn]] void fail_peek(SyntaxError code) const;
  // A value of the wrong kind: reads the value in the way, as far as is needed to describe
  // it ("invalid type: string \"x\", expected {expected}"), and fails.
  [[noreturn]] void fail_invalid_type(std::string_view expected);
  // A record-level error found inside an object or array: the reader first moves past the
  // closing bracket, as the enclosing reader would, then fails there.
  [[noreturn]] void fail_after_end_map(std::string reason);
  [[noreturn]] void fail_after_end_seq(std::string reason);

  // One more level of nesting; call with the opening bracket not yet eaten.
  void enter() {
    if (--remaining_depth_ == 0) fail_peek(SyntaxError::RecursionLimitExceeded);
  }
  void leave() { ++remaining_depth_; }

  // The rest of a literal after its first byte was eaten ("ull" for null).
  void parse_ident(std::string_view rest);

  // A string after its opening quote was eaten. The view lives until the next string read.
  std::string_view parse_str();

  // A number starting at the current byte ('-' or a digit).
  Number parse_number();

  // Typed reads, each skipping blanks first and failing with the given expected-kind words.
  std::string_view read_str(std::string_view expected);
  bool read_bool(std::string_view expected);
  Number read_number(std::string_view expected);
  // True (and the null consumed) when the next value is null.
  bool read_null() {
    if (peek_ws() != 'n') return false;
    eat();
    parse_ident("ull");
    return true;
  }

  // Object and array walking, as serde_json's map and sequence access do it. `first` starts
  // true. has_next_key leaves the opening quote of the key uneaten.
  bool has_next_key(bool& first);
  std::string_view read_key() {
    eat();
    return parse_str();
  }
  void parse_object_colon();
  bool has_next_element(bool& first);
  void end_map();
  void end_seq();
  // Only blanks may follow the value.
  void end();

  // Skips any value without building it (unknown record keys). No nesting limit applies.
  void ignore_value();
  // Builds a free-form value; a key given twice keeps its last value.
  Value parse_value();

 private:
  std::size_t index() const { return static_cast<std::size_t>(cur_ - begin_); }
  [[noreturn]] void fail_at(std::string reason, std::size_t index) const;
  std::string_view parse_str_slow(const char* start, bool non_ascii);
  void parse_escape(std::string& out);
  std::uint16_t decode_hex_escape();
  Number parse_integer(bool positive);
  Number parse_number_tail(bool positive, std::uint64_t significand, const char* start);
  double parse_float(const char* start);
  void ignore_str();
  void ignore_number();
  Value parse_value_at(int c);

  const char* begin_;
  const char* cur_;
  const char* end_;
  int remaining_depth_ = kDepthLimit;
  std::string scratch_;
};

}  // namespace rh::json
