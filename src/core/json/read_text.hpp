/*
 * Reads typed values in a single pass over a TextReader, choosing the path by the target type at
 * compile time. read_text handles strings, bools, numbers, optionals, vectors, text maps, free
 * Values, enumerations and records. read_record_text accepts a record either as an object, with
 * keys looked up by field_index and a 64-bit mask of fields seen, or as an array in field order.
 * Each container read is bracketed by enter before its opening bracket is eaten and leave after
 * its closing one, and every failure is thrown by the reader's fail helpers, which carry line and
 * column.
 */
#pragma once
// Reading typed values straight from JSON text, field by field, without building a document.

#include <cstdint>
#include <string>
#include <utility>

#include "core/json/kinds.hpp"
#include "core/json/number.hpp"
#include "core/json/text_reader.hpp"

namespace rh::json::detail {

// Declared ahead because the record, enum and container paths below call back into it for nested
// values.
template <class T>
void read_text(TextReader& r, T& out);

// The index of the field called `key`, or -1.
template <JsonRecord T>
int field_index(std::string_view key) {
  // A linear scan with exact, case-sensitive comparison over the names in declared order; the
  // first match wins.
  const auto& names = record_names<T>;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == key) return static_cast<int>(i);
  }
  return -1;
}

template <JsonRecord T, std::size_t... I>
void read_field_text(TextReader& r, T& out, int index, std::index_sequence<I...>) {
  (void)((index == static_cast<int>(I) ? (read_text(r, out.*(std::get<I>(record_fields<T>).member)), true)
                                       : false) ||
         ...);
}

// Finds the first field, in declared order, whose bit is not set in seen and whose member is not
// std::optional; an absent optional field keeps the value it already had.
template <JsonRecord T, std::size_t... I>
void check_missing_text(TextReader& r, std::uint64_t seen, std::index_sequence<I...>) {
  std::string_view missing;
  (void)((!(seen & (std::uint64_t{1} << I)) &&
                  !is_optional<typename std::remove_cvref_t<decltype(std::get<I>(record_fields<T>))>::Member>::value
              ? (missing = std::get<I>(record_fields<T>).name, true)
              : false) ||
         ...);
  // fail_after_end_map first eats a closing brace if one is next, so the column reported is just
  // past the object.
  if (!missing.empty()) r.fail_after_end_map(missing_field(missing));
}

template <JsonRecord T, std::size_t... I>
void read_record_seq_text(TextReader& r, T& out, std::index_sequence<I...>) {
  // Each field takes one element in declared order; if the array ends early, the message counts
  // the elements given, so two elements for a three-field record read "invalid length 2, expected
  // struct Name with 3 elements".
  bool first = true;
  auto one = [&](std::size_t i, auto& member) {
    if (!r.has_next_element(first)) {
      r.fail_after_end_seq(invalid_length(
          i, "struct " + std::string(record_name<T>) + " with " + std::to_string(sizeof...(I)) + " elements"));
    }
    // Elements past the last field are left for end_seq, which rejects them as trailing
    // characters.
    read_text(r, member);
  };
  (one(I, out.*(std::get<I>(record_fields<T>).member)), ...);
}

template <JsonRecord T>
void read_record_text(TextReader& r, T& out) {
  constexpr std::size_t n = record_size<T>;
  // Each field owns one bit of the 64-bit seen mask, which limits records to 64 fields.
  static_assert(n <= 64, "records have at most 64 fields");
  const int c = r.peek_ws();
  if (c == '{') {
    r.enter();
    r.eat();
    std::uint64_t seen = 0;
    bool first = true;
    while (r.has_next_key(first)) {
      const int index = field_index<T>(r.read_key());
      // An unknown key's value is skipped with ignore_value, without building anything.
      if (index < 0) {
        r.parse_object_colon();
        r.ignore_value();
        continue;
      }
      const std::uint64_t bit = std::uint64_t{1} << index;
      // A second occurrence of a key fails before its value is read.
      if (seen & bit) r.fail_after_end_map(duplicate_field(record_names<T>[static_cast<std::size_t>(index)]));
      seen |= bit;
      r.parse_object_colon();
      read_field_text(r, out, index, std::make_index_sequence<n>{});
    }
    // Runs only after the last key, so a duplicate or malformed member is reported ahead of a
    // missing field.
    check_missing_text<T>(r, seen, std::make_index_sequence<n>{});
    r.end_map();
    r.leave();
  } else if (c == '[') {
    r.enter();
    r.eat();
    read_record_seq_text(r, out, std::make_index_sequence<n>{});
    r.end_seq();
    r.leave();
  } else if (c < 0) {
    r.fail_peek(SyntaxError::EofWhileParsingValue);
  } else {
    // Any other token is consumed and named, for example "invalid type: string \"x\", expected
    // struct Name".
    r.fail_invalid_type("struct " + std::string(record_name<T>));
  }
}

// A name, or an object with one member whose key is the name and whose value is null.
template <JsonEnum E>
void read_enum_text(TextReader& r, E& out) {
  const int c = r.peek_ws();
  // A bare name; text matching no variant reads as the fallback, without error.
  if (c == '"') {
    r.eat();
    out = enum_from_name<E>(r.parse_str());
    return;
  }
  if (c == '{') {
    r.enter();
    r.eat();
    // The one-member form: the key is the variant name, and a non-string key fails as an invalid
    // type against "variant identifier".
    out = enum_from_name<E>(r.read_str("variant identifier"));
    r.parse_object_colon();
    const int v = r.peek_ws();
    // The member's value must be the literal null; anything else fails as an invalid type against
    // "unit".
    if (v == 'n') {
      r.eat();
      r.parse_ident("ull");
    } else if (v < 0) {
      r.fail_peek(SyntaxError::EofWhileParsingValue);
    } else {
      r.fail_invalid_type("unit");
    }
    // The nesting level is released before the closing brace, so a second member after the null
    // fails as ExpectedSomeValue rather than being read.
    r.leave();
    const int e = r.peek_ws();
    if (e == '}') {
      r.eat();
      return;
    }
    r.fail(e < 0 ? SyntaxError::EofWhileParsingObject : SyntaxError::ExpectedSomeValue);
  }
  // Numbers, booleans, arrays and null are syntax errors here, not invalid types.
  r.fail_peek(c < 0 ? SyntaxError::EofWhileParsingValue : SyntaxError::ExpectedSomeValue);
}

template <class T>
void read_text(TextReader& r, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    // The returned view can point into the reader's scratch buffer, which the next escaped string
    // overwrites, so it is copied at once.
    out.assign(r.read_str(kExpectString));
  } else if constexpr (std::is_same_v<T, bool>) {
    out = r.read_bool(kExpectBool);
  } else if constexpr (std::is_floating_point_v<T>) {
    // Any number token is accepted; integer kinds are converted to double.
    out = static_cast<T>(number_to_f64(r.read_number(std::is_same_v<T, float> ? "f32" : kExpectF64)));
  } else if constexpr (Integer<T>) {
    constexpr std::string_view word = integer_word<T>();
    const Number n = r.read_number(word);
    std::string reason;
    // An integer field rejects a float token as an invalid type and an out-of-range one as an
    // invalid value, for example 300 into uint8_t gives "invalid value: integer `300`, expected
    // u8".
    if (!number_to_integer(n, out, reason, word)) r.fail(std::move(reason));
  } else if constexpr (is_optional<T>::value) {
    // Null empties the optional; any other token is read into a freshly emplaced value.
    if (r.read_null()) {
      out.reset();
    } else {
      read_text(r, out.emplace());
    }
  } else if constexpr (is_vector<T>::value) {
    // Cleared first, so the vector is replaced by the text rather than appended to.
    out.clear();
    const int c = r.peek_ws();
    if (c != '[') {
      // At end of input the EOF error wins; otherwise the token found is named in an invalid-type
      // message.
      if (c < 0) r.fail_peek(SyntaxError::EofWhileParsingValue);
      r.fail_invalid_type(kExpectSeq);
    }
    r.enter();
    r.eat();
    bool first = true;
    while (r.has_next_element(first)) read_text(r, out.emplace_back());
    r.end_seq();
    r.leave();
  } else if constexpr (is_text_map<T>::value) {
    out.clear();
    const int c = r.peek_ws();
    if (c != '{') {
      if (c < 0) r.fail_peek(SyntaxError::EofWhileParsingValue);
      r.fail_invalid_type(kExpectMap);
    }
    r.enter();
    r.eat();
    bool first = true;
    while (r.has_next_key(first)) {
      std::string key(r.read_key());
      r.parse_object_colon();
      typename T::mapped_type value{};
      read_text(r, value);
      out.insert_or_assign(std::move(key), std::move(value));  // a repeated key keeps the last value
    }
    r.end_map();
    r.leave();
  } else if constexpr (std::is_same_v<T, Value>) {
    // A free-form field is built as a whole document.
    out = r.parse_value();
  } else if constexpr (JsonEnum<T>) {
    read_enum_text(r, out);
  } else if constexpr (JsonRecord<T>) {
    read_record_text(r, out);
  } else {
    static_assert(dependent_false<T>, "no JSON reading for this type");
  }
}

}  // namespace rh::json::detail
