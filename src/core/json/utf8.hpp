#pragma once
// UTF-8 checks shared by the reader (strings must be valid) and the writer (invalid bytes are
// replaced), and the byte classes both use to scan the text of a string.

#include <array>
#include <cstddef>
#include <string_view>

namespace rh::json::detail {

// The class of a byte inside a JSON string: an ordinary ASCII byte, copied or skipped as it
// is; a byte that ends the fast scan (quote, backslash, control character: the reader stops on
// it, the writer escapes it); a byte of a multi-byte UTF-8 sequence (checked by both).
enum ByteClass : unsigned char { kOrdinaryByte = 0, kSpecialByte = 1, kNonAsciiByte = 2 };

inline constexpr std::array<ByteClass, 256> kStringByteClass = [] {
  std::array<ByteClass, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = kSpecialByte;
  table['"'] = kSpecialByte;
  table['\\'] = kSpecialByte;
  for (int c = 0x80; c < 0x100; ++c) table[static_cast<std::size_t>(c)] = kNonAsciiByte;
  return table;
}();

// Length of the valid UTF-8 sequence starting at p (1 to 4), or 0 when the bytes there are not
// one (overlong forms, surrogates and values above U+10FFFF are invalid).
inline std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  const std::size_t avail = static_cast<std::size_t>(end - p);
  auto cont = [&](std::size_t i) { return i < avail && (p[i] & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && p[1] < 0xA0) return 0;   // overlong
    if (c == 0xED && p[1] >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && p[1] < 0x90) return 0;  // overlong
    if (c == 0xF4 && p[1] >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

inline bool valid_utf8(std::string_view text) {
  auto p = reinterpret_cast<const unsigned char*>(text.data());
  const auto end = p + text.size();
  while (p != end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const std::size_t n = utf8_sequence_length(p, end);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

}  // namespace rh::json::detail
