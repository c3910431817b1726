#pragma once
// Free-form JSON documents. Records with fixed fields go through record.hpp instead; this is
// for the parts whose shape the program does not fix (engine replies passed through, track
// lists, command arguments before they are read).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/read_error.hpp"

namespace rh::json {

// Objects keep their keys in insertion order.
using Value = nlohmann::ordered_json;

// Reads one JSON document. A key given twice keeps its first position and its last value.
// Same syntax rules as the strict reader (no byte-order mark, nesting limit of 128, nothing
// but blanks after the value); throws ReadError with the position on bad syntax.
Value parse_loose(std::string_view text);

// parse_loose, giving nothing (instead of an error) for text that is not one JSON document.
// Use it, never nlohmann's own parse, for text from outside: that one stops at a NUL byte
// and takes "1\0anything" as the document 1.
inline std::optional<Value> try_parse_loose(std::string_view text) {
  try {
    return parse_loose(text);
  } catch (const ReadError&) {
    return std::nullopt;
  }
}

// Builds one object member by member, as the reader meets them: a key given twice keeps its
// first position and its last value. Each member costs O(1) amortised however many there
// are (the ordered object's own insertion searches its keys one by one).
class ObjectBuilder {
 public:
  void add(std::string key, Value value);
  Value take();

 private:
  // Small objects are searched directly; past this many members an index is kept.
  static constexpr std::size_t kIndexFrom = 16;
  void grow_index();

  std::deque<std::pair<std::string, Value>> members_;
  // The index: open addressing over member positions (plus one; 0 is a free slot), with each
  // member's key hash (key_hash.hpp: keyed, so outside keys cannot be made to collide) kept
  // alongside so a probe rarely has to compare keys. Flat arrays keep large objects from
  // spending their time on cache misses.
  std::vector<std::uint32_t> slots_;
  std::vector<std::uint64_t> hashes_;
};

// Compact JSON text of a value: no blanks, floats in shortest round-trip form keeping ".0"
// for integral values, non-finite floats as null, bytes that are not UTF-8 replaced by U+FFFD.
std::string dump(const Value& value);

// How the reader's messages describe a value it did not expect: null, boolean `true`,
// integer `5`, floating point `1.5`, string "x", sequence, map.
std::string unexpected(const Value& value);

}  // namespace rh::json
