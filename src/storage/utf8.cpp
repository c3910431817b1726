/*
 * Checks UTF-8 well-formedness by stepping through the text one code point at a time with ICU's
 * U8_NEXT, and stops at the first malformed sequence, which yields a negative code point.
 */
#include "storage/utf8.hpp"

#include <unicode/utf8.h>

#include <cstdint>

namespace rh::storage {

bool is_valid_utf8(std::string_view text) noexcept {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  // Text too long for a 32-bit length is rejected outright instead of being checked in part.
  if (static_cast<std::size_t>(length) != text.size()) return false;
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace rh::storage
