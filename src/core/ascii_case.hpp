#pragma once
// Case folding of ASCII letters alone, for protocol names, header names, units and vendor
// strings. std::tolower follows the process's locale, and under a Turkish one it leaves "I" as
// it is (its lower case there is the dotless "ı"), so such names never go through it.

#include <string>
#include <string_view>

namespace rh {

constexpr char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

inline std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace rh
