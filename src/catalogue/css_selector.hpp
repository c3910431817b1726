#pragma once
// A small CSS selector matcher over gumbo's tree, for the selector lists the scraping provider
// uses. Supported, and nothing more: type selectors and "*", ".class", "[attr]",
// "[attr*='text']" (the value quoted or a plain identifier), compound selectors of these
// ("a.lnk-blk", "a[href]"), the descendant combinator (white space) and selector lists
// (","). Anything else is a SelectorError, as an unsupported selector would be in a browser.
//
// Matching follows the DOM's querySelector: ancestors for the descendant combinator may lie
// outside the element searched in, and the first match of a list is the first element in
// document order that matches any of its selectors.

#include <gumbo.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace rh::catalogue {

class SelectorError : public Error {
 public:
  using Error::Error;
};

class SelectorList {
 public:
  // Compiles the list; throws SelectorError naming the list and what is wrong.
  static SelectorList parse(std::string_view text);

  // Whether the element matches any selector of the list.
  bool matches(const GumboNode* element) const;

 private:
  struct AttributeTest {
    std::string name;  // ASCII lower case
    bool contains = false;  // [name*=value]; otherwise [name]
    std::string value;
  };
  struct Compound {
    std::string tag;  // ASCII lower case; empty for "*" or no type
    std::vector<std::string> classes;
    std::vector<AttributeTest> attributes;
  };
  // Compounds from the outermost ancestor to the subject, joined by descendant combinators.
  using Complex = std::vector<Compound>;

  static bool matches_compound(const Compound& compound, const GumboNode* element);
  static bool matches_complex(const Complex& complex, const GumboNode* element);

  std::vector<Complex> selectors_;
};

// The first element below `scope` (not `scope` itself), in document order, that matches.
const GumboNode* select_first(const GumboNode* scope, const SelectorList& list);

// Every element below `scope` that matches, in document order, each once.
std::vector<const GumboNode*> select_all(const GumboNode* scope, const SelectorList& list);

}  // namespace rh::catalogue
