// The loose reader (free-form documents: command arguments, engine replies, manifests).
// Oracles: whatever it accepts must be written back and read again as the same document, and
// no object may hold a key twice (a key given again replaces the value at its first place, as
// the member index finds it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

#include "core/json/value.hpp"

namespace {

// Nesting is bounded by the reader, so recursion is too.
void require_distinct_keys(const rh::json::Value& value) {
  if (value.is_object()) {
    std::unordered_set<std::string_view> keys;
    for (const auto& [key, member] : value.items()) {
      if (!keys.insert(key).second) std::abort();
      require_distinct_keys(member);
    }
  } else if (value.is_array()) {
    for (const auto& element : value) require_distinct_keys(element);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  rh::json::Value value;
  try {
    value = rh::json::parse_loose(text);
  } catch (const rh::json::ReadError&) {
    return 0;
  }
  require_distinct_keys(value);
  const std::string written = rh::json::dump(value);
  if (rh::json::parse_loose(written) != value) std::abort();
  (void)rh::json::unexpected(value);
  return 0;
}
