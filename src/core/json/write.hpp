/*
 * Turns typed values into JSON by dispatching on the type at compile time: write_text appends text
 * straight to a TextWriter, and write_value builds a Value tree. Both recurse through optionals,
 * vectors, text maps and records, so any nesting of the supported kinds works. A type that matches
 * no branch fails to compile.
 */
#pragma once
// Writing typed values as compact JSON text or as a document: every record key in field order,
// absent optional values and non-finite floats as null, enumerations by name.

#include <cmath>
#include <string>
#include <utility>

#include "core/json/kinds.hpp"
#include "core/json/text_writer.hpp"

namespace rh::json::detail {

template <class T>
void write_text(TextWriter& w, const T& v) {
  // Only the first branch whose test the type passes is compiled.
  if constexpr (std::is_same_v<T, std::string>) {
    w.string(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.boolean(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    w.f64(static_cast<double>(v));
  } else if constexpr (Integer<T>) {
    if constexpr (std::is_signed_v<T>) {
      w.integer(v);
    } else {
      w.unsigned_integer(v);
    }
  } else if constexpr (is_optional<T>::value) {
    if (v) {
      write_text(w, *v);
    } else {
      w.null();
    }
  } else if constexpr (is_vector<T>::value) {
    w.raw('[');
    const std::size_t start = w.out().size();
    bool first = true;
    for (const auto& element : v) {
      if (!first) w.raw(',');
      write_text(w, element);
      // This runs once, after the first element, and only for vectors of two or more elements.
      if (first && v.size() > 1) {
        // Growing a large text by repeated doubling costs more than the writing itself:
        // reserve room for the rest, guessed from the first element (plus an eighth).
        const std::size_t each = w.out().size() - start + 1;
        // each counts the first element's bytes plus one comma: with a 5-byte first element in
        // 1000, each is 6 and 5994 + 749 more bytes are reserved.
        w.out().reserve(w.out().size() + each * (v.size() - 1) + each * (v.size() - 1) / 8);
      }
      first = false;
    }
    w.raw(']');
  } else if constexpr (is_text_map<T>::value) {
    w.raw('{');
    bool first = true;
    // Entries go out in the map's iteration order, each key escaped as an ordinary string.
    for (const auto& [key, value] : v) {
      if (!first) w.raw(',');
      first = false;
      w.string(key);
      w.raw(':');
      write_text(w, value);
    }
    w.raw('}');
  } else if constexpr (std::is_same_v<T, Value>) {
    w.value(v);
  } else if constexpr (JsonEnum<T>) {
    w.raw('"');  // variant names are identifiers: nothing to escape
    w.raw(enum_name(v));
    w.raw('"');
  } else if constexpr (JsonRecord<T>) {
    w.raw('{');
    std::apply(
        [&](const auto&... field) {
          // first is shared by every field through the lambda's capture, so commas go only between
          // fields.
          bool first = true;
          auto one = [&](const auto& f) {
            if (!first) w.raw(',');
            first = false;
            w.plain_key(f.name);
            // The field is read through its member pointer, so fields are written in record_fields
            // order.
            write_text(w, v.*(f.member));
          };
          (one(field), ...);
        },
        record_fields<T>);
    w.raw('}');
  } else {
    static_assert(dependent_false<T>, "no JSON writing for this type");
  }
}

template <class T>
Value write_value(const T& v) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> || Integer<T>) {
    return Value(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    // Non-finite floats become null here, matching the text form.
    return std::isfinite(v) ? Value(static_cast<double>(v)) : Value(nullptr);
  } else if constexpr (is_optional<T>::value) {
    // An empty optional is null; a present one is written as its contained value, with no wrapper.
    return v ? write_value(*v) : Value(nullptr);
  } else if constexpr (is_vector<T>::value) {
    Value out = Value::array();
    for (const auto& element : v) out.push_back(write_value(element));
    return out;
  } else if constexpr (is_text_map<T>::value) {
    Value out = Value::object();
    // operator[] appends each key to the ordered object in the map's iteration order.
    for (const auto& [key, value] : v) out[key] = write_value(value);
    return out;
  } else if constexpr (std::is_same_v<T, Value>) {
    return v;
  } else if constexpr (JsonEnum<T>) {
    return Value(std::string(enum_name(v)));
  } else if constexpr (JsonRecord<T>) {
    Value out = Value::object();
    // Each field is emplaced in record_fields order, so the object's keys keep field order.
    std::apply([&](const auto&... f) { (out.emplace(std::string(f.name), write_value(v.*(f.member))), ...); },
               record_fields<T>);
    return out;
  } else {
    static_assert(dependent_false<T>, "no JSON writing for this type");
  }
}

}  // namespace rh::json::detail
