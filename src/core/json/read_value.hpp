/*
 * Reads typed values from an already-parsed Value, following the same kinds and wording as
 * read_text.hpp but throwing ReadError with no position. read_value picks the path by target type
 * at compile time and checks the node's type before taking its content. Records accept an object,
 * with keys matched by a fold over the fields and a 64-bit mask of those seen, or an array in
 * field order; enumerations accept a name or an object with one member.
 */
#pragma once
// Reading typed values from an already-parsed document (command arguments). The same kinds and
// messages as reading from text, without a position.

#include <cstdint>
#include <string>
#include <utility>

#include "core/json/kinds.hpp"
#include "core/json/number.hpp"
#include "core/json/read_error.hpp"

namespace rh::json::detail {

template <class T>
void read_value(const Value& v, T& out);

// Never returns; it throws "invalid type: {node}, expected {expected}".
[[noreturn]] void fail_value_type(const Value& v, std::string_view expected);
// The number in v, or fails with "invalid type" when v is not a number.
Number value_number(const Value& v, std::string_view expected);

template <JsonRecord T, std::size_t... I>
void read_record_object(const Value& v, T& out, std::index_sequence<I...>) {
  std::uint64_t seen = 0;
  // Keys that match no field match no term of the fold and are skipped.
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string& key = it.key();
    (void)((std::get<I>(record_fields<T>).name == key
                ? (read_value(*it, out.*(std::get<I>(record_fields<T>).member)), seen |= std::uint64_t{1} << I, true)
                : false) ||
           ...);
  }
  // Same rule as reading text: the first absent field that is not std::optional, in declared
  // order, is reported.
  std::string_view missing;
  (void)((!(seen & (std::uint64_t{1} << I)) &&
                  !is_optional<typename std::remove_cvref_t<decltype(std::get<I>(record_fields<T>))>::Member>::value
              ? (missing = std::get<I>(record_fields<T>).name, true)
              : false) ||
         ...);
  if (!missing.empty()) throw ReadError(missing_field(missing));
}

template <JsonRecord T, std::size_t... I>
void read_record_array(const Value& v, T& out, std::index_sequence<I...>) {
  constexpr std::size_t n = sizeof...(I);
  auto one = [&](std::size_t i, auto& member) {
    // Too few elements: for two elements against three fields the message reads "invalid length 2,
    // expected struct Name with 3 elements".
    if (i >= v.size()) {
      throw ReadError(invalid_length(
          i, "struct " + std::string(record_name<T>) + " with " + std::to_string(n) + " elements"));
    }
    read_value(v[i], member);
  };
  (one(I, out.*(std::get<I>(record_fields<T>).member)), ...);
  // Extra elements are rejected only after every field was read, with the array's full length in
  // the message.
  if (v.size() > n) throw ReadError(invalid_length(v.size(), "fewer elements in array"));
}

template <JsonEnum E>
void read_enum_value(const Value& v, E& out) {
  if (v.is_string()) {
    out = enum_from_name<E>(v.get_ref<const std::string&>());
    return;
  }
  if (v.is_object()) {
    // An empty object, or one with two or more members, fails as "invalid value: map, expected map
    // with a single key".
    if (v.size() != 1) throw ReadError(invalid_value("map", "map with a single key"));
    const auto it = v.begin();
    out = enum_from_name<E>(it.key());
    // The name is read first, so an unknown name still falls back before the null check fails.
    if (!it->is_null()) fail_value_type(*it, "unit");
    return;
  }
  // Numbers, booleans, arrays and null all fail as invalid types.
  fail_value_type(v, "string or map");
}

template <class T>
void read_value(const Value& v, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) fail_value_type(v, kExpectString);
    out = v.get_ref<const std::string&>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) fail_value_type(v, kExpectBool);
    out = v.get<bool>();
  } else if constexpr (std::is_floating_point_v<T>) {
    // Integers and floats are both accepted and converted to double.
    out = static_cast<T>(number_to_f64(value_number(v, std::is_same_v<T, float> ? "f32" : kExpectF64)));
  } else if constexpr (Integer<T>) {
    constexpr std::string_view word = integer_word<T>();
    std::string reason;
    // value_number throws for non-numbers; number_to_integer supplies the float or out-of-range
    // reason.
    if (!number_to_integer(value_number(v, word), out, reason, word)) throw ReadError(std::move(reason));
  } else if constexpr (is_optional<T>::value) {
    if (v.is_null()) {
      out.reset();
    } else {
      // Null clears the optional; any other node is read into a freshly emplaced value.
      read_value(v, out.emplace());
    }
  } else if constexpr (is_vector<T>::value) {
    if (!v.is_array()) fail_value_type(v, kExpectSeq);
    out.clear();
    // Cleared and presized, so the vector ends up holding exactly the array's elements.
    out.reserve(v.size());
    for (const auto& element : v) read_value(element, out.emplace_back());
  } else if constexpr (is_text_map<T>::value) {
    if (!v.is_object()) fail_value_type(v, kExpectMap);
    out.clear();
    for (auto it = v.begin(); it != v.end(); ++it) {
      typename T::mapped_type value{};
      read_value(*it, value);
      out.insert_or_assign(it.key(), std::move(value));
    }
  } else if constexpr (std::is_same_v<T, Value>) {
    out = v;
  } else if constexpr (JsonEnum<T>) {
    read_enum_value(v, out);
  } else if constexpr (JsonRecord<T>) {
    if (v.is_object()) {
      read_record_object(v, out, std::make_index_sequence<record_size<T>>{});
    } else if (v.is_array()) {
      read_record_array(v, out, std::make_index_sequence<record_size<T>>{});
    } else {
      // Strings, numbers, booleans and null fail naming the record, e.g. "expected struct Name".
      fail_value_type(v, "struct " + std::string(record_name<T>));
    }
  } else {
    static_assert(dependent_false<T>, "no JSON reading for this type");
  }
}

}  // namespace rh::json::detail
