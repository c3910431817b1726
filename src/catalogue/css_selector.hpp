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
//
// Matching walks the tree from the top once, carrying for each selector how many of its
// compounds the ancestors have matched so far, so a search costs time in proportion to the
// elements searched (times the selector's length) however deeply they nest. For many searches
// in one document, DocumentOrder and SelectorMatches answer each in logarithmic time.

#include <gumbo.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/mapped_pages.hpp"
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

  // Calls found(element) for each element below `scope` that matches, in document order,
  // until it returns true.
  template <class Found>
  void for_each_match(const GumboNode* scope, Found found) const;

 private:
  friend class MatchWalk;
  struct AttributeTest {
    std::string name;  // ASCII lower case
    bool contains = false;  // [name*=value]; otherwise [name]
    std::string value;
  };
  struct Compound {
    std::string tag;  // ASCII lower case; empty for "*" or no type
    GumboTag tag_id = GUMBO_TAG_UNKNOWN;  // gumbo's tag for `tag`, when it knows the name
    std::vector<std::string> classes;
    std::vector<AttributeTest> attributes;
  };
  // Compounds from the outermost ancestor to the subject, joined by descendant combinators.
  using Complex = std::vector<Compound>;

  static bool matches_compound(const Compound& compound, const GumboNode* element);

  std::vector<Complex> selectors_;
};

// The top-down walk behind for_each_match: one state per selector of the list, kept for
// every element on the path from the document down to the element visited.
class MatchWalk {
 public:
  MatchWalk(const SelectorList& list, const GumboNode* scope);
  // Visits the elements below scope in document order; stops when visit returns true.
  template <class Visit>
  void run(Visit visit);
  // Whether a child of the scope matches (without walking).
  bool child_matches(const GumboNode* child) const { return subject_matches(scope_state_.data(), child); }

 private:
  // Per selector: how many compounds the ancestors have matched. States of the elements on
  // the path lie one after another in states_, so the walk allocates only as it goes deeper.
  using State = std::vector<std::size_t>;
  // Writes the state of an element's children, from the element and its own state.
  void descend(const std::size_t* parent, const GumboNode* element, std::size_t* child) const;
  bool subject_matches(const std::size_t* ancestors, const GumboNode* element) const;
  // The next element in document order, and whether it matches; false at the end.
  bool next(const GumboNode*& element, bool& matched);

  const SelectorList& list_;
  State scope_state_;  // the state of the scope's children
  struct Frame {
    const GumboNode* node;
    unsigned next_child;
  };
  std::size_t width_;                // selectors in the list
  std::vector<Frame> stack_;
  std::vector<std::size_t> states_;  // width_ per frame: the state of that node's children
};

template <class Visit>
void MatchWalk::run(Visit visit) {
  const GumboNode* element = nullptr;
  bool matched = false;
  while (next(element, matched)) {
    if (matched && visit(element)) return;
  }
}

template <class Found>
void SelectorList::for_each_match(const GumboNode* scope, Found found) const {
  MatchWalk walk(*this, scope);
  walk.run(found);
}

// Arrays as large as a document's elements: mapped pages, given back to the system with them
// (a dense page has millions of elements).
template <class T>
using ElementArray = std::vector<T, MappedAllocator<T>>;

// Every element of a document in document order, and which of them lie below each element:
// built once, it lets SelectorMatches answer a search in any element in logarithmic time.
class DocumentOrder {
 public:
  explicit DocumentOrder(const GumboNode* document);
  // Positions [first, second) of elements() hold the elements below `scope`.
  std::pair<std::size_t, std::size_t> range_below(const GumboNode* scope) const;
  const ElementArray<const GumboNode*>& elements() const noexcept { return elements_; }
  const GumboNode* document() const noexcept { return document_; }

 private:
  const GumboNode* document_;
  ElementArray<const GumboNode*> elements_;
  ElementArray<std::size_t> ends_;        // for each element, the position just past its descendants
  ElementArray<std::size_t> by_address_;  // every position, ordered by its element's address
};

// The elements of one document that match one list, found in a single walk.
class SelectorMatches {
 public:
  SelectorMatches(const DocumentOrder& order, const SelectorList& list);
  // As select_first and select_all, for an element (or the document) of `order`'s document.
  const GumboNode* first_below(const GumboNode* scope) const;
  std::vector<const GumboNode*> all_below(const GumboNode* scope) const;

 private:
  const DocumentOrder& order_;
  ElementArray<std::size_t> positions_;  // ascending positions in order_.elements()
};

// The first element below `scope` (not `scope` itself), in document order, that matches.
const GumboNode* select_first(const GumboNode* scope, const SelectorList& list);

// Every element below `scope` that matches, in document order, each once.
std::vector<const GumboNode*> select_all(const GumboNode* scope, const SelectorList& list);

}  // namespace rh::catalogue
