// The loose reader (free-form documents: command arguments, engine replies, manifests).
// Whatever it accepts must be written back and read again as the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json/value.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  rh::json::Value value;
  try {
    value = rh::json::parse_loose(text);
  } catch (const rh::json::ReadError&) {
    return 0;
  }
  const std::string written = rh::json::dump(value);
  if (rh::json::parse_loose(written) != value) std::abort();
  (void)rh::json::unexpected(value);
  return 0;
}
