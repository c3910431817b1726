#pragma once
// The strict JSON record reader and writer. Records and enumerations are declared once with
// RH_JSON_RECORD / RH_JSON_ENUM (record.hpp); reading and writing both follow from that:
//
//   auto items = rh::json::parse<std::vector<SearchResponse>>(reply_body);
//   std::string text = rh::json::to_string(items);
//
// Reading rules: keys matched exactly, unknown keys skipped, a key given twice fails
// ("duplicate field `x`"), a missing required field fails ("missing field `x`"), a record may
// be given as an array of all its values in field order, integers must be integer tokens in
// range, nesting is limited to 127 levels, and nothing but blanks may follow the value.
// Errors are rh::json::ReadError; reading text adds " at line L column C".

#include <string>
#include <string_view>

#include "core/json/read_text.hpp"
#include "core/json/read_value.hpp"
#include "core/json/record.hpp"
#include "core/json/value.hpp"
#include "core/json/write.hpp"

namespace rh::json {

// Strict reading from text.
template <class T>
T parse(std::string_view text) {
  TextReader reader(text);
  T out{};
  detail::read_text(reader, out);
  reader.end();
  return out;
}

// The same rules, reading an already-parsed document (no position in the messages).
template <class T>
T from_value(const Value& value) {
  T out{};
  detail::read_value(value, out);
  return out;
}

// Reads one command argument. The kind follows from T: std::string (text), bool (flag), double
// (number), int32_t, int64_t, uint64_t (count), std::vector<std::string> (text list),
// std::map<std::string, std::string> (text map), a record, or std::optional of any of these
// (null reads as absent). Throws ReadError whose message is the reason part of the command
// table's "invalid args" message, e.g. "invalid type: string \"x\", expected a boolean".
template <class T>
T read_arg(const Value& value) {
  return from_value<T>(value);
}

// Writing: a document, or compact text.
template <class T>
Value to_value(const T& value) {
  return detail::write_value(value);
}

template <class T>
std::string to_string(const T& value) {
  TextWriter writer;
  detail::write_text(writer, value);
  return writer.take();
}

}  // namespace rh::json
