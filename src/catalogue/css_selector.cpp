/*
 * Compiles CSS selector lists into per-selector sequences of compounds and matches them against
 * gumbo's tree in one top-down walk. Parser turns text into Complex lists. MatchWalk then carries,
 * for each selector, how many compounds the ancestors have matched; it folds the scope's own
 * ancestors in first, so matches may rely on elements outside the scope. select_first and
 * select_all drive that walk directly. DocumentOrder numbers every element once, and
 * SelectorMatches records one list's match positions, so later searches below any element become
 * binary searches; a SelectorMatches refers to its DocumentOrder, which must outlive it.
 */
#include "catalogue/css_selector.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <utility>

#include "catalogue/html_document.hpp"

namespace rh::catalogue {

namespace {

// Lowers ASCII only: bytes of 0x80 and above pass through, so UTF-8 in a name is kept byte for
// byte.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Identifier characters: ASCII letters, digits, "-", "_" and any non-ASCII byte.
bool is_ident_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || u >= 0x80;
}

bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Reads one selector list.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  template <class Complex, class Compound, class AttributeTest>
  std::vector<Complex> list() {
    std::vector<Complex> out;
    for (;;) {
      skip_space();
      Complex complex;
      for (;;) {
        complex.push_back(compound<Compound, AttributeTest>());
        const bool had_space = skip_space();
        if (at_end() || peek() == ',') break;
        if (!had_space) fail("unsupported combinator");
      }
      out.push_back(std::move(complex));
      if (at_end()) break;
      // Steps over the comma; a trailing one, as in "a,", then fails with "selector expected" on
      // the next pass.
      ++pos_;  // ","
    }
    return out;
  }

 private:
  template <class Compound, class AttributeTest>
  Compound compound() {
    Compound c;
    bool any = false;
    if (!at_end() && peek() == '*') {
      ++pos_;
      any = true;
    } else if (!at_end() && is_ident_char(peek())) {
      c.tag = ascii_lowered(ident());
      // A name gumbo does not know gives GUMBO_TAG_UNKNOWN, and matching then compares tag names
      // instead of enums.
      c.tag_id = gumbo_tag_enum(c.tag.c_str());
      any = true;
    }
    while (!at_end()) {
      if (peek() == '.') {
        ++pos_;
        c.classes.push_back(ident());
      } else if (peek() == '[') {
        ++pos_;
        c.attributes.push_back(attribute_test<AttributeTest>());
      } else {
        break;
      }
      any = true;
    }
    if (!any) fail(at_end() ? "selector expected" : "unsupported selector");
    return c;
  }

  template <class AttributeTest>
  AttributeTest attribute_test() {
    AttributeTest t;
    skip_space();
    t.name = ascii_lowered(ident());
    skip_space();
    if (!at_end() && peek() == '*') {
      ++pos_;
      expect('=');
      skip_space();
      t.contains = true;
      t.value = value();
      skip_space();
    }
    expect(']');
    return t;
  }

  // A quoted value is taken as written up to the same quote, refusing backslashes and newlines; an
  // unquoted one must be an identifier.
  std::string value() {
    if (at_end()) fail("attribute value expected");
    const char quote = peek();
    if (quote != '\'' && quote != '"') return ident();
    ++pos_;
    std::string out;
    while (!at_end() && peek() != quote) {
      if (peek() == '\\' || peek() == '\n') fail("unsupported character in string");
      out += text_[pos_++];
    }
    expect(quote);
    return out;
  }

  std::string ident() {
    const std::size_t start = pos_;
    while (!at_end() && is_ident_char(peek())) ++pos_;
    if (pos_ == start) fail("identifier expected");
    const std::string_view id = text_.substr(start, pos_ - start);
    // An identifier may not start with a digit, or with "-" followed by a digit: "2col" and "-1x"
    // fail, while "-x" is read.
    if ((id[0] >= '0' && id[0] <= '9') || (id.size() > 1 && id[0] == '-' && id[1] >= '0' && id[1] <= '9'))
      fail("identifier expected");
    return std::string(id);
  }

  void expect(char c) {
    if (at_end() || peek() != c) fail(fmt::format("\"{}\" expected", c));
    ++pos_;
  }

  // Reports whether any space was consumed; list relies on this to tell a descendant combinator
  // from two compounds written side by side.
  bool skip_space() {
    const std::size_t start = pos_;
    while (!at_end() && is_space(peek())) ++pos_;
    return pos_ != start;
  }

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  [[noreturn]] void fail(std::string_view what) const {
    throw SelectorError(fmt::format("invalid selector \"{}\" at offset {}: {}", text_, pos_, what));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Splits the class attribute on HTML white space and compares each token exactly, case included:
// "card  lnk-blk" has "lnk-blk" but not "lnk" or "LNK-BLK".
bool has_class(std::string_view classes, std::string_view wanted) {
  std::size_t i = 0;
  while (i < classes.size()) {
    while (i < classes.size() && is_html_space(classes[i])) ++i;
    const std::size_t start = i;
    while (i < classes.size() && !is_html_space(classes[i])) ++i;
    if (i > start && classes.substr(start, i - start) == wanted) return true;
  }
  return false;
}

const GumboVector* children_of(const GumboNode* node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (node->type == GUMBO_NODE_ELEMENT) return &node->v.element.children;
  return nullptr;  // text, comments; a template's content lies outside the tree
}

}  // namespace

SelectorList SelectorList::parse(std::string_view text) {
  SelectorList list;
  list.selectors_ = Parser(text).list<Complex, Compound, AttributeTest>();
  return list;
}

// A known tag compares gumbo enums; an unknown one needs an unknown element of the same name.
// Every listed class and attribute must be present.
bool SelectorList::matches_compound(const Compound& compound, const GumboNode* element) {
  if (!compound.tag.empty()) {
    const GumboTag tag = element->v.element.tag;
    if (compound.tag_id != GUMBO_TAG_UNKNOWN ? tag != compound.tag_id
                                             : tag != GUMBO_TAG_UNKNOWN || tag_name(element) != compound.tag)
      return false;
  }
  if (!compound.classes.empty()) {
    const auto classes = attribute(element, "class");
    if (!classes) return false;
    for (const auto& c : compound.classes)
      if (!has_class(*classes, c)) return false;
  }
  for (const auto& test : compound.attributes) {
    const auto value = attribute(element, test.name);
    if (!value) return false;
    // An empty substring matches nothing, as CSS says.
    if (test.contains && (test.value.empty() || value->find(test.value) == std::string_view::npos))
      return false;
  }
  return true;
}

bool SelectorList::matches(const GumboNode* element) const {
  if (!is_element(element)) return false;
  // Scoping the walk at the parent folds in exactly the element's ancestors, so the element is
  // tested as a subject without walking anything.
  const GumboNode* parent = element->parent ? element->parent : element;
  return MatchWalk(*this, parent).child_matches(element);
}

MatchWalk::MatchWalk(const SelectorList& list, const GumboNode* scope)
    : list_(list), width_(list.selectors_.size()) {
  // The scope and its ancestors are ancestors of every element searched: fold them in from
  // the top.
  std::vector<const GumboNode*> chain;
  // The chain holds the scope itself when it is an element; the document adds nothing, so for a
  // document scope the state stays all zeros.
  for (const GumboNode* at = scope; at; at = at->parent)
    if (is_element(at)) chain.push_back(at);
  State state(width_, 0);
  State next(width_, 0);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    descend(state.data(), *it, next.data());
    state.swap(next);
  }
  scope_state_ = state;
  // Only a document or an element starts a walk; any other scope visits nothing, though
  // scope_state_ stays usable for child_matches.
  if (children_of(scope)) {
    stack_.push_back({scope, 0});
    states_ = std::move(state);
  }
}

void MatchWalk::descend(const std::size_t* parent, const GumboNode* element, std::size_t* child) const {
  for (std::size_t i = 0; i < width_; ++i) {
    const auto& complex = list_.selectors_[i];
    // Descendant combinators only: letting the outermost ancestor that can match each compound
    // do so never misses a match.
    child[i] = parent[i];
    // The "+ 1 <" check keeps the last compound for the subject. For "div a" (two compounds), a
    // div ancestor moves the count from 0 to 1, and later ancestors leave it there because 1 + 1
    // equals the size.
    if (parent[i] + 1 < complex.size() && SelectorList::matches_compound(complex[parent[i]], element)) ++child[i];
  }
}

bool MatchWalk::subject_matches(const std::size_t* ancestors, const GumboNode* element) const {
  for (std::size_t i = 0; i < width_; ++i) {
    const auto& complex = list_.selectors_[i];
    // A selector matches when its ancestors have met every compound but the last, and the element
    // meets the last.
    if (ancestors[i] + 1 == complex.size() && SelectorList::matches_compound(complex.back(), element)) return true;
  }
  return false;
}

bool MatchWalk::next(const GumboNode*& element, bool& matched) {
  while (!stack_.empty()) {
    Frame& frame = stack_.back();
    const GumboVector* children = children_of(frame.node);
    if (frame.next_child >= children->length) {
      stack_.pop_back();
      // A finished frame gives back its own block of states as it is popped.
      states_.resize(states_.size() - width_);
      continue;
    }
    const auto* child = static_cast<const GumboNode*>(children->data[frame.next_child++]);
    if (!is_element(child)) continue;
    element = child;
    // Taken before any resize, because the resize below may move the buffer; that is also why
    // data() is read again afterwards.
    const std::size_t at = states_.size() - width_;  // the state of the frame's children
    // Tested against the ancestors' state alone, before the child's own state is pushed.
    matched = subject_matches(states_.data() + at, child);
    // Childless elements get no frame, so memory grows with the depth of the path, not with the
    // number of elements.
    if (children_of(child) && children_of(child)->length > 0) {
      stack_.push_back({child, 0});
      states_.resize(states_.size() + width_);
      descend(states_.data() + at, child, states_.data() + at + width_);
    }
    return true;
  }
  return false;
}

const GumboNode* select_first(const GumboNode* scope, const SelectorList& list) {
  const GumboNode* found = nullptr;
  list.for_each_match(scope, [&](const GumboNode* e) {
    found = e;
    return true;
  });
  return found;
}

std::vector<const GumboNode*> select_all(const GumboNode* scope, const SelectorList& list) {
  std::vector<const GumboNode*> found;
  list.for_each_match(scope, [&](const GumboNode* e) {
    found.push_back(e);
    return false;
  });
  return found;
}

// Positions are given in preorder as elements are pushed; each end is set when its element is
// popped.
DocumentOrder::DocumentOrder(const GumboNode* document) : document_(document) {
  // Document order with, for each element, the end of its descendants' positions.
  struct Open {
    const GumboNode* node;
    unsigned next_child;
    std::size_t position;
  };
  std::vector<Open> stack{{document, 0, 0}};
  while (!stack.empty()) {
    Open& open = stack.back();
    const GumboVector* children = children_of(open.node);
    if (!children || open.next_child >= children->length) {
      // For html(0) holding head(1) and body(2), with body holding div(3), both html and body end
      // at 4, and head ends at 2.
      if (open.node != document) ends_[open.position] = elements_.size();
      stack.pop_back();
      continue;
    }
    const auto* child = static_cast<const GumboNode*>(children->data[open.next_child++]);
    if (!is_element(child)) continue;
    stack.push_back({child, 0, elements_.size()});
    elements_.push_back(child);
    ends_.push_back(0);
  }
  // Positions are sorted by element address through std::less, which orders any pointers, so
  // range_below can find a scope by binary search.
  by_address_.resize(elements_.size());
  std::iota(by_address_.begin(), by_address_.end(), std::size_t{0});
  std::sort(by_address_.begin(), by_address_.end(),
            [this](std::size_t a, std::size_t b) { return std::less<>()(elements_[a], elements_[b]); });
}

std::pair<std::size_t, std::size_t> DocumentOrder::range_below(const GumboNode* scope) const {
  // A scope not in this document gives an empty range; the scope itself is never in its range.
  if (scope == document_) return {0, elements_.size()};
  const auto it = std::lower_bound(by_address_.begin(), by_address_.end(), scope,
                                   [this](std::size_t a, const GumboNode* s) { return std::less<>()(elements_[a], s); });
  if (it == by_address_.end() || elements_[*it] != scope) return {0, 0};
  return {*it + 1, ends_[*it]};
}

SelectorMatches::SelectorMatches(const DocumentOrder& order, const SelectorList& list) : order_(order) {
  std::size_t position = 0;
  const auto& elements = order.elements();
  list.for_each_match(order.document(), [&](const GumboNode* e) {
    while (elements[position] != e) ++position;  // both walks go in document order
    positions_.push_back(position);
    return false;
  });
}

const GumboNode* SelectorMatches::first_below(const GumboNode* scope) const {
  const auto [first, last] = order_.range_below(scope);
  // positions_ ascends, so the first match at or after `first` decides, provided it lies before
  // `last`.
  const auto it = std::lower_bound(positions_.begin(), positions_.end(), first);
  return it != positions_.end() && *it < last ? order_.elements()[*it] : nullptr;
}

std::vector<const GumboNode*> SelectorMatches::all_below(const GumboNode* scope) const {
  const auto [first, last] = order_.range_below(scope);
  std::vector<const GumboNode*> found;
  for (auto it = std::lower_bound(positions_.begin(), positions_.end(), first); it != positions_.end() && *it < last;
       ++it)
    found.push_back(order_.elements()[*it]);
  return found;
}

}  // namespace rh::catalogue
