#pragma once
// Unicode rules on UTF-8 text shared across the program (ICU): white-space trimming and full
// lower-casing.

#include <string>
#include <string_view>

namespace rh::unicode {

// The text without the Unicode white space (the White_Space property) at both ends. Bytes that
// are not valid UTF-8 count as text, not as space.
std::string_view trim_white_space(std::string_view text);

// The full Unicode lower-case mapping of the whole text (root locale; final sigma by context;
// one character may become several). Invalid UTF-8 sequences become U+FFFD.
std::string to_lower(std::string_view text);

}  // namespace rh::unicode
