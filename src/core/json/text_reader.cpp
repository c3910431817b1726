/*
 * Implements TextReader, a cursor cur_ over the bytes from begin_ to end_ that the typed readers
 * drive token by token. Every failure goes through fail_at, which counts lines up to a byte index
 * and throws a ReadError carrying line and column; fail places the error at the cursor, and
 * fail_peek one byte past it. A string without escapes comes back as a view into the input, while
 * one with escapes comes back as a view of scratch_, valid only until the next escaped string.
 * ignore_value skips a value without recursion, and parse_value builds a document.
 */
#include "core/json/text_reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/json/utf8.hpp"

namespace rh::json {
namespace {

// The class of a byte for string scanning: parse_str advances over the ordinary and non-ASCII
// classes, and any other byte ends the fast scan.
detail::ByteClass byte_class(char c) { return detail::kStringByteClass[static_cast<unsigned char>(c)]; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// -1 marks a non-hex byte; decode_hex_escape relies on it.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Encodes a code point as 1 to 4 UTF-8 bytes, for example U+00E9 becomes C3 A9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Whether a number text that from_chars found out of range is too large (rather than too
// small, which reads as zero): the decimal magnitude of its leading digit plus its exponent.
// The magnitude lies within the text's length either way, so the exponent saturates only past
// that length: leading zeros, however many, still count against it.
bool overflows(std::string_view text) {
  // Example: "1e400" has magnitude 1 and exponent 400, which sums above 0, so it overflows; in
  // "0.0001e-400" the three zeros after the point lower the magnitude to -3, the sum is -403, and
  // it reads as zero.
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  long magnitude = 0;
  bool seen_nonzero = false;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    if (text[i] != '0') seen_nonzero = true;
    if (seen_nonzero) ++magnitude;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && is_digit(text[i]); ++i) {
      if (seen_nonzero) continue;
      if (text[i] != '0') {
        seen_nonzero = true;
      } else {
        --magnitude;
      }
    }
  }
  // Capping the exponent keeps the long from overflowing on an exponent with very many digits,
  // while still outweighing any magnitude the text could have.
  const long saturated = static_cast<long>(text.size()) + 400;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    for (; i < text.size() && is_digit(text[i]); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), saturated);
    if (negative) exponent = -exponent;
  }
  // A text with no nonzero digit is zero and never counts as too large.
  return seen_nonzero && magnitude + exponent > 0;
}

}  // namespace

std::string_view syntax_error_text(SyntaxError code) {
  switch (code) {
    case SyntaxError::EofWhileParsingList: return "EOF while parsing a list";
    case SyntaxError::EofWhileParsingObject: return "EOF while parsing an object";
    case SyntaxError::EofWhileParsingString: return "EOF while parsing a string";
    case SyntaxError::EofWhileParsingValue: return "EOF while parsing a value";
    case SyntaxError::ExpectedColon: return "expected `:`";
    case SyntaxError::ExpectedListCommaOrEnd: return "expected `,` or `]`";
    case SyntaxError::ExpectedObjectCommaOrEnd: return "expected `,` or `}`";
    case SyntaxError::ExpectedSomeIdent: return "expected ident";
    case SyntaxError::ExpectedSomeValue: return "expected value";
    case SyntaxError::InvalidEscape: return "invalid escape";
    case SyntaxError::InvalidNumber: return "invalid number";
    case SyntaxError::NumberOutOfRange: return "number out of range";
    case SyntaxError::InvalidUnicodeCodePoint: return "invalid unicode code point";
    case SyntaxError::ControlCharacterWhileParsingString:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case SyntaxError::KeyMustBeAString: return "key must be a string";
    case SyntaxError::LoneLeadingSurrogateInHexEscape: return "lone leading surrogate in hex escape";
    case SyntaxError::TrailingComma: return "trailing comma";
    case SyntaxError::TrailingCharacters: return "trailing characters";
    case SyntaxError::UnexpectedEndOfHexEscape: return "unexpected end of hex escape";
    case SyntaxError::RecursionLimitExceeded: return "recursion limit exceeded";
  }
  // Reached only for a code outside the listed enumerators.
  return "invalid JSON";
}

// ---- errors ----------------------------------------------------------------------------

void TextReader::fail_at(std::string reason, std::size_t index) const {
  // Lines are counted only on failure, by a scan from the start of the input up to the index.
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    if (begin_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  throw ReadError(std::move(reason), line, index - line_start);
}

void TextReader::fail(SyntaxError code) const { fail_at(std::string(syntax_error_text(code)), index()); }

void TextReader::fail(std::string reason) const { fail_at(std::move(reason), index()); }

void TextReader::fail_peek(SyntaxError code) const {
  const std::size_t size = static_cast<std::size_t>(end_ - begin_);
  // Clamped so that an error at end of input does not point past the last byte.
  fail_at(std::string(syntax_error_text(code)), std::min(size, index() + 1));
}

// Consumes the offending token so it can be named and the error falls just after it; a malformed
// token fails with its own syntax error first. Arrays and objects are named without being read.
void TextReader::fail_invalid_type(std::string_view expected) {
  // At end of input c is 0, which takes the ExpectedSomeValue branch.
  const int c = cur_ != end_ ? static_cast<unsigned char>(*cur_) : 0;
  std::string unexpected;
  switch (c) {
    case 'n':
      eat();
      parse_ident("ull");
      unexpected = "null";
      break;
    case 't':
      eat();
      parse_ident("rue");
      unexpected = "boolean `true`";
      break;
    case 'f':
      eat();
      parse_ident("alse");
      unexpected = "boolean `false`";
      break;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      unexpected = describe(parse_number());
      break;
    case '"':
      eat();
      unexpected = describe_string(parse_str());
      break;
    case '[': unexpected = "sequence"; break;
    case '{': unexpected = "map"; break;
    default: fail_peek(SyntaxError::ExpectedSomeValue);
  }
  fail(invalid_type(unexpected, expected));
}

void TextReader::fail_after_end_map(std::string reason) {
  // Eating a brace that is next places the error after the object.
  if (peek_ws() == '}') eat();
  fail(std::move(reason));
}

void TextReader::fail_after_end_seq(std::string reason) {
  const int c = peek_ws();
  // A closing bracket, or a comma and the blanks after it, are consumed so the error falls past
  // them.
  if (c == ']') {
    eat();
  } else if (c == ',') {
    eat();
    peek_ws();
  }
  fail(std::move(reason));
}

// ---- literals and strings ----------------------------------------------------------------

void TextReader::parse_ident(std::string_view rest) {
  // The caller has already eaten the first letter; a short input fails as EOF, a wrong letter as
  // ExpectedSomeIdent with the cursor past that letter.
  for (char expected : rest) {
    if (cur_ == end_) fail(SyntaxError::EofWhileParsingValue);
    if (*cur_++ != expected) fail(SyntaxError::ExpectedSomeIdent);
  }
}

// Called with the cursor just past the opening quote; an escape-free string is returned as a view
// into the input without copying.
std::string_view TextReader::parse_str() {
  const char* start = cur_;
  bool non_ascii = false;
  for (;;) {
    if (cur_ == end_) fail(SyntaxError::EofWhileParsingString);
    const detail::ByteClass cls = byte_class(*cur_);
    if (cls == detail::kOrdinaryByte) {
      ++cur_;
      continue;
    }
    if (cls == detail::kNonAsciiByte) {
      non_ascii = true;
      ++cur_;
      continue;
    }
    if (*cur_ == '"') {
      const std::string_view text(start, static_cast<std::size_t>(cur_ - start));
      ++cur_;
      // UTF-8 is validated only when a byte of the non-ASCII class was seen.
      if (non_ascii && !detail::valid_utf8(text)) fail(SyntaxError::InvalidUnicodeCodePoint);
      return text;
    }
    // At the first backslash the text read so far moves to scratch_, and decoding continues there.
    if (*cur_ == '\\') return parse_str_slow(start, non_ascii);
    // The cursor steps past the control byte, so the column points just after it.
    ++cur_;
    fail(SyntaxError::ControlCharacterWhileParsingString);
  }
}

std::string_view TextReader::parse_str_slow(const char* start, bool non_ascii) {
  // scratch_ is reused by every escaped string; the view returned below lasts only until the next
  // one.
  scratch_.assign(start, cur_);
  for (;;) {
    if (cur_ == end_) fail(SyntaxError::EofWhileParsingString);
    const char c = *cur_;
    const detail::ByteClass cls = byte_class(c);
    if (cls != detail::kSpecialByte) {
      const char* run = cur_;
      // Runs of non-special bytes are copied in one append, noting whether any was non-ASCII.
      while (cur_ != end_ && byte_class(*cur_) != detail::kSpecialByte) {
        non_ascii |= byte_class(*cur_) == detail::kNonAsciiByte;
        ++cur_;
      }
      scratch_.append(run, cur_);
      continue;
    }
    ++cur_;
    if (c == '"') {
      if (non_ascii && !detail::valid_utf8(scratch_)) fail(SyntaxError::InvalidUnicodeCodePoint);
      return scratch_;
    }
    if (c == '\\') {
      parse_escape(scratch_);
      continue;
    }
    fail(SyntaxError::ControlCharacterWhileParsingString);
  }
}

std::uint16_t TextReader::decode_hex_escape() {
  // Fewer than four bytes left: the cursor moves to the end, so the EOF error is placed there.
  if (end_ - cur_ < 4) {
    cur_ = end_;
    fail(SyntaxError::EofWhileParsingString);
  }
  int value = 0;
  bool valid = true;
  // All four bytes are consumed before judging, so a bad digit fails with the column after the
  // whole escape.
  for (int i = 0; i < 4; ++i) {
    const int h = hex_value(cur_[i]);
    valid = valid && h >= 0;
    value = value * 16 + std::max(h, 0);
  }
  cur_ += 4;
  if (!valid) fail(SyntaxError::InvalidEscape);
  return static_cast<std::uint16_t>(value);
}

void TextReader::parse_escape(std::string& out) {
  if (cur_ == end_) fail(SyntaxError::EofWhileParsingString);
  switch (*cur_++) {
    case '"': out.push_back('"'); return;
    case '\\': out.push_back('\\'); return;
    case '/': out.push_back('/'); return;
    case 'b': out.push_back('\b'); return;
    case 'f': out.push_back('\f'); return;
    case 'n': out.push_back('\n'); return;
    case 'r': out.push_back('\r'); return;
    case 't': out.push_back('\t'); return;
    case 'u': break;
    default: fail(SyntaxError::InvalidEscape);
  }
  const std::uint16_t n1 = decode_hex_escape();
  // A trailing surrogate on its own fails with the same lone-surrogate wording as an unpaired
  // leading one.
  if (n1 >= 0xDC00 && n1 <= 0xDFFF) fail(SyntaxError::LoneLeadingSurrogateInHexEscape);
  if (n1 < 0xD800 || n1 > 0xDBFF) {
    append_utf8(out, n1);
    return;
  }
  // A leading surrogate must be followed by an escaped trailing one.
  for (char expected : {'\\', 'u'}) {
    if (cur_ == end_) fail(SyntaxError::EofWhileParsingString);
    if (*cur_++ != expected) fail(SyntaxError::UnexpectedEndOfHexEscape);
  }
  const std::uint16_t n2 = decode_hex_escape();
  if (n2 < 0xDC00 || n2 > 0xDFFF) fail(SyntaxError::LoneLeadingSurrogateInHexEscape);
  append_utf8(out, ((static_cast<std::uint32_t>(n1 - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
}

// ---- numbers -----------------------------------------------------------------------------

Number TextReader::parse_number() {
  // The caller has checked that the token starts with '-' or a digit; start is kept so the whole
  // token can go to from_chars.
  const char* start = cur_;
  bool positive = true;
  if (*cur_ == '-') {
    ++cur_;
    positive = false;
  }
  if (cur_ == end_) fail(SyntaxError::EofWhileParsingValue);
  const char first = *cur_++;
  if (first == '0') {
    // Only one leading zero.
    if (cur_ != end_ && is_digit(*cur_)) fail_peek(SyntaxError::InvalidNumber);
    return parse_number_tail(positive, 0, start);
  }
  // A minus followed by a non-digit, such as "-x", fails here.
  if (first < '1' || first > '9') fail(SyntaxError::InvalidNumber);
  std::uint64_t significand = static_cast<std::uint64_t>(first - '0');
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  while (cur_ != end_ && is_digit(*cur_)) {
    const auto digit = static_cast<std::uint64_t>(*cur_ - '0');
    // A digit that would push the value past 18446744073709551615 switches to float reading:
    // 18446744073709551616 becomes a float.
    if (significand >= kMax / 10 && (significand > kMax / 10 || digit > kMax % 10)) {
      // Too long for 64 bits: the integer is read as a float.
      while (cur_ != end_ && is_digit(*cur_)) ++cur_;
      Number n;
      n.kind = Number::Kind::Float;
      // parse_float also takes any fraction and exponent, and converts from start, sign included.
      n.f = parse_float(start);
      return n;
    }
    significand = significand * 10 + digit;
    ++cur_;
  }
  return parse_number_tail(positive, significand, start);
}

Number TextReader::parse_number_tail(bool positive, std::uint64_t significand, const char* start) {
  Number n;
  // Any fraction or exponent makes the number a float, converted from the whole token.
  if (cur_ != end_ && (*cur_ == '.' || *cur_ == 'e' || *cur_ == 'E')) {
    n.kind = Number::Kind::Float;
    n.f = parse_float(start);
  } else if (positive) {
    n.kind = Number::Kind::Unsigned;
    n.u = significand;
  } else {
    // As serde_json: -0 and negatives below the 64-bit range become floats.
    const auto negated = static_cast<std::int64_t>(std::uint64_t{0} - significand);
    if (negated >= 0) {
      n.kind = Number::Kind::Float;
      n.f = -static_cast<double>(significand);
    } else {
      n.kind = Number::Kind::Signed;
      n.i = negated;
    }
  }
  return n;
}

// Reads the fraction and exponent after the integer digits, then converts the whole number.
double TextReader::parse_float(const char* start) {
  if (cur_ != end_ && *cur_ == '.') {
    ++cur_;
    // A point must be followed by at least one digit, so "1." fails.
    if (cur_ == end_) fail_peek(SyntaxError::EofWhileParsingValue);
    if (!is_digit(*cur_)) fail_peek(SyntaxError::InvalidNumber);
    while (cur_ != end_ && is_digit(*cur_)) ++cur_;
  }
  if (cur_ != end_ && (*cur_ == 'e' || *cur_ == 'E')) {
    ++cur_;
    if (cur_ != end_ && (*cur_ == '+' || *cur_ == '-')) ++cur_;
    // An exponent needs a digit after its optional sign: "1e" fails as EOF, "1ex" as
    // InvalidNumber.
    if (cur_ == end_) fail(SyntaxError::EofWhileParsingValue);
    if (!is_digit(*cur_++)) fail(SyntaxError::InvalidNumber);
    while (cur_ != end_ && is_digit(*cur_)) ++cur_;
  }
  double value = 0;
  const auto res = std::from_chars(start, cur_, value);
  // from_chars reports range errors both for overflow and for underflow; overflows tells them
  // apart, and an underflow reads as zero carrying the token's sign.
  if (res.ec == std::errc::result_out_of_range) {
    const std::string_view text(start, static_cast<std::size_t>(cur_ - start));
    if (overflows(text)) fail(SyntaxError::NumberOutOfRange);
    return *start == '-' ? -0.0 : 0.0;
  }
  // Any other failure, or a result that is not finite, counts as out of range.
  if (res.ec != std::errc() || !std::isfinite(value)) fail(SyntaxError::NumberOutOfRange);
  return value;
}

// ---- typed reads -------------------------------------------------------------------------

std::string_view TextReader::read_str(std::string_view expected) {
  // Leaves the cursor after the closing quote; the view follows parse_str's lifetime rule.
  const int c = peek_ws();
  if (c == '"') {
    eat();
    return parse_str();
  }
  if (c < 0) fail_peek(SyntaxError::EofWhileParsingValue);
  // fail_invalid_type never returns, so no value follows.
  fail_invalid_type(expected);
}

bool TextReader::read_bool(std::string_view expected) {
  const int c = peek_ws();
  if (c == 't') {
    eat();
    parse_ident("rue");
    return true;
  }
  if (c == 'f') {
    eat();
    parse_ident("alse");
    return false;
  }
  if (c < 0) fail_peek(SyntaxError::EofWhileParsingValue);
  fail_invalid_type(expected);
}

Number TextReader::read_number(std::string_view expected) {
  const int c = peek_ws();
  // A number token is read whole here; the caller converts it to its kind.
  if (c == '-' || (c >= '0' && c <= '9')) return parse_number();
  if (c < 0) fail_peek(SyntaxError::EofWhileParsingValue);
  fail_invalid_type(expected);
}

// ---- objects and arrays ------------------------------------------------------------------

bool TextReader::has_next_key(bool& first) {
  // first is true on the first call and is cleared by it: only the first key may come without a
  // leading comma. On success the cursor rests on the key's opening quote.
  const int c = peek_ws();
  if (c < 0) fail_peek(SyntaxError::EofWhileParsingObject);
  if (c == '}') return false;
  if (first) {
    first = false;
    // A non-string first key, as in "{1:2}", fails with "key must be a string".
    if (c == '"') return true;
    fail_peek(SyntaxError::KeyMustBeAString);
  }
  if (c != ',') fail_peek(SyntaxError::ExpectedObjectCommaOrEnd);
  eat();
  const int k = peek_ws();
  if (k == '"') return true;
  // "{\"a\":1,}" fails with "trailing comma".
  if (k == '}') fail_peek(SyntaxError::TrailingComma);
  if (k < 0) fail_peek(SyntaxError::EofWhileParsingValue);
  fail_peek(SyntaxError::KeyMustBeAString);
}

void TextReader::parse_object_colon() {
  const int c = peek_ws();
  if (c == ':') {
    eat();
    return;
  }
  fail_peek(c < 0 ? SyntaxError::EofWhileParsingObject : SyntaxError::ExpectedColon);
}

bool TextReader::has_next_element(bool& first) {
  const int c = peek_ws();
  if (c < 0) fail_peek(SyntaxError::EofWhileParsingList);
  if (c == ']') return false;
  if (first) {
    first = false;
    // The first element is not checked here; the value reader that follows rejects a bad token.
    return true;
  }
  if (c != ',') fail_peek(SyntaxError::ExpectedListCommaOrEnd);
  eat();
  const int v = peek_ws();
  // "[1,]" fails with "trailing comma".
  if (v == ']') fail_peek(SyntaxError::TrailingComma);
  if (v < 0) fail_peek(SyntaxError::EofWhileParsingValue);
  return true;
}

void TextReader::end_map() {
  const int c = peek_ws();
  if (c == '}') {
    eat();
    return;
  }
  // A comma at this point, where a closing brace is due, is reported as a trailing comma.
  if (c == ',') fail_peek(SyntaxError::TrailingComma);
  fail_peek(c < 0 ? SyntaxError::EofWhileParsingObject : SyntaxError::TrailingCharacters);
}

void TextReader::end_seq() {
  const int c = peek_ws();
  if (c == ']') {
    eat();
    return;
  }
  // After a record's last field, extra elements land here: "[1,2,3]" for a two-field record fails
  // as trailing characters, and "[1,2,]" as a trailing comma.
  if (c == ',') {
    eat();
    fail_peek(peek_ws() == ']' ? SyntaxError::TrailingComma : SyntaxError::TrailingCharacters);
  }
  fail_peek(c < 0 ? SyntaxError::EofWhileParsingList : SyntaxError::TrailingCharacters);
}

void TextReader::end() {
  // Only blanks may remain after the top-level value.
  if (peek_ws() >= 0) fail_peek(SyntaxError::TrailingCharacters);
}

// ---- skipping and free-form values -------------------------------------------------------

void TextReader::ignore_str() {
  for (;;) {
    while (cur_ != end_ && byte_class(*cur_) != detail::kSpecialByte) ++cur_;
    if (cur_ == end_) fail(SyntaxError::EofWhileParsingString);
    const char c = *cur_++;
    if (c == '"') return;
    if (c != '\\') fail(SyntaxError::ControlCharacterWhileParsingString);
    if (cur_ == end_) fail(SyntaxError::EofWhileParsingString);
    switch (*cur_++) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
      case 'u': decode_hex_escape(); break;
      default: fail(SyntaxError::InvalidEscape);
    }
  }
}

// Follows the same grammar as parse_number but performs no conversion, so a skipped number is
// never reported as out of range.
void TextReader::ignore_number() {
  if (*cur_ == '-') ++cur_;
  if (cur_ == end_) fail(SyntaxError::EofWhileParsingValue);
  const char first = *cur_++;
  if (first == '0') {
    if (cur_ != end_ && is_digit(*cur_)) fail_peek(SyntaxError::InvalidNumber);
  } else if (first >= '1' && first <= '9') {
    while (cur_ != end_ && is_digit(*cur_)) ++cur_;
  } else {
    fail(SyntaxError::InvalidNumber);
  }
  if (cur_ != end_ && *cur_ == '.') {
    ++cur_;
    if (cur_ == end_) fail_peek(SyntaxError::EofWhileParsingValue);
    if (!is_digit(*cur_)) fail_peek(SyntaxError::InvalidNumber);
    while (cur_ != end_ && is_digit(*cur_)) ++cur_;
  }
  if (cur_ != end_ && (*cur_ == 'e' || *cur_ == 'E')) {
    ++cur_;
    if (cur_ != end_ && (*cur_ == '+' || *cur_ == '-')) ++cur_;
    if (cur_ == end_) fail(SyntaxError::EofWhileParsingValue);
    if (!is_digit(*cur_++)) fail(SyntaxError::InvalidNumber);
    while (cur_ != end_ && is_digit(*cur_)) ++cur_;
  }
}

// Iterative, with an explicit stack of open brackets, so that a deeply nested value that is
// skipped costs no native stack.
void TextReader::ignore_value() {
  // frames holds one '[' or '{' per enclosing open container; the container being filled is kept
  // in frame and pushed back before its next value is read.
  std::string frames;
  for (;;) {
    const int c = peek_ws();
    char frame = 0;
    switch (c) {
      case -1: fail_peek(SyntaxError::EofWhileParsingValue);
      case 'n': eat(); parse_ident("ull"); break;
      case 't': eat(); parse_ident("rue"); break;
      case 'f': eat(); parse_ident("alse"); break;
      case '-':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        ignore_number();
        break;
      case '"': eat(); ignore_str(); break;
      case '[': eat(); frame = '['; break;
      case '{': eat(); frame = '{'; break;
      default: fail_peek(SyntaxError::ExpectedSomeValue);
    }
    bool accept_comma = false;
    // After a scalar the enclosing container is resumed, and a comma or closing bracket is now
    // allowed.
    if (frame == 0) {
      if (frames.empty()) return;
      frame = frames.back();
      frames.pop_back();
      accept_comma = true;
    }
    // Consumes closing brackets, popping outward, until a comma opens the next value or the input
    // is finished.
    for (;;) {
      const int p = peek_ws();
      if (p == ',' && accept_comma) {
        eat();
        break;
      }
      if ((p == ']' && frame == '[') || (p == '}' && frame == '{')) {
        eat();
        if (frames.empty()) return;
        frame = frames.back();
        frames.pop_back();
        accept_comma = true;
        continue;
      }
      if (p < 0) fail_peek(frame == '[' ? SyntaxError::EofWhileParsingList : SyntaxError::EofWhileParsingObject);
      if (accept_comma) {
        fail_peek(frame == '[' ? SyntaxError::ExpectedListCommaOrEnd : SyntaxError::ExpectedObjectCommaOrEnd);
      }
      // A freshly opened container that is not empty falls through to read its first value.
      break;
    }
    // Inside an object each value is preceded by a string key and a colon.
    if (frame == '{') {
      const int k = peek_ws();
      if (k != '"') fail_peek(k < 0 ? SyntaxError::EofWhileParsingObject : SyntaxError::KeyMustBeAString);
      eat();
      ignore_str();
      const int colon = peek_ws();
      if (colon != ':') fail_peek(colon < 0 ? SyntaxError::EofWhileParsingObject : SyntaxError::ExpectedColon);
      eat();
    }
    frames.push_back(frame);
  }
}

// Builds a document value; enter and leave bracket each array and object, and the native stack is
// used once per nesting level.
Value TextReader::parse_value() {
  const int c = peek_ws();
  if (c < 0) fail_peek(SyntaxError::EofWhileParsingValue);
  return parse_value_at(c);
}

Value TextReader::parse_value_at(int c) {
  switch (c) {
    case 'n': eat(); parse_ident("ull"); return Value(nullptr);
    case 't': eat(); parse_ident("rue"); return Value(true);
    case 'f': eat(); parse_ident("alse"); return Value(false);
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      const Number n = parse_number();
      switch (n.kind) {
        // Number kinds map one-to-one onto the document's unsigned, signed and float numbers.
        case Number::Kind::Unsigned: return Value(n.u);
        case Number::Kind::Signed: return Value(n.i);
        case Number::Kind::Float: return Value(n.f);
      }
      return Value(n.f);
    }
    // Copied, since the view may point into scratch_.
    case '"': eat(); return Value(std::string(parse_str()));
    case '[': {
      enter();
      eat();
      Value array = Value::array();
      bool first = true;
      while (has_next_element(first)) array.push_back(parse_value());
      end_seq();
      leave();
      return array;
    }
    case '{': {
      enter();
      eat();
      ObjectBuilder object;  // a repeated key keeps its first place and last value
      bool first = true;
      while (has_next_key(first)) {
        std::string key(read_key());
        parse_object_colon();
        Value value = parse_value();
        object.add(std::move(key), std::move(value));
      }
      end_map();
      leave();
      return object.take();
    }
    // Never returns: a token that cannot begin a value fails as "expected value".
    default: fail_peek(SyntaxError::ExpectedSomeValue);
  }
}

}  // namespace rh::json
