// Unicode white-space trimming and lower-casing, ASCII and beyond, mixed.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/unicode_text.hpp"

namespace rh::unicode {
namespace {

TEST(UnicodeText, TrimsWhiteSpaceOfEveryKindFromBothEnds) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"plain", "plain"},
      {" \t\r\n\v\fx y\t ", "x y"},
      {"\u00A0\u3000x\u2003", "x"},                    // no-break space, ideographic space, em space
      {" \u00A0 \u2028\tx \u3000 \u0085", "x"},        // ASCII and other white space interleaved
      {"\x1Fx\x1F", "\x1Fx\x1F"},                      // control characters that are not white space
      {"\u200Bx", "\u200Bx"},                          // zero-width space is not white space
      {"   ", ""},
      {"\u00A0\u00A0", ""},
      {"\xFF x \xFE", "\xFF x \xFE"},                  // malformed UTF-8 stops the trim
      {"caf\u00E9 \u00A0", "caf\u00E9"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(trim_white_space(text), expected) << text;
}

TEST(UnicodeText, LowerCasesBeyondAscii) {
  EXPECT_EQ(to_lower("AbC"), "abc");
  EXPECT_EQ(to_lower("\u00C9COLE \u0130"), "\u00E9cole i\u0307");
  EXPECT_EQ(to_lower("\u0394\u0399\u039A"), "\u03B4\u03B9\u03BA");
}

}  // namespace
}  // namespace rh::unicode
