#pragma once
// Text rules shared by the catalogue's own readers: Unicode white-space trimming and full
// Unicode lower-casing (ICU), both on UTF-8 text.

#include <string>
#include <string_view>

namespace rh::catalogue {

// The text without the Unicode white space (the White_Space property) at both ends. Bytes that
// are not valid UTF-8 count as text, not as space.
std::string_view trim_white_space(std::string_view text);

// The full Unicode lower-case mapping of the whole text (root locale; final sigma by context;
// one character may become several). Invalid UTF-8 sequences become U+FFFD.
std::string to_lower_unicode(std::string_view text);

}  // namespace rh::catalogue
