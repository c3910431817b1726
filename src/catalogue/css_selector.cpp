#include "catalogue/css_selector.hpp"

#include <fmt/format.h>

#include <utility>

#include "catalogue/html_document.hpp"

namespace rh::catalogue {

namespace {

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
    if ((id[0] >= '0' && id[0] <= '9') || (id.size() > 1 && id[0] == '-' && id[1] >= '0' && id[1] <= '9'))
      fail("identifier expected");
    return std::string(id);
  }

  void expect(char c) {
    if (at_end() || peek() != c) fail(fmt::format("\"{}\" expected", c));
    ++pos_;
  }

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

const GumboNode* parent_element(const GumboNode* node) {
  const GumboNode* p = node->parent;
  return is_element(p) ? p : nullptr;
}

const GumboVector* children_of(const GumboNode* node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (node->type == GUMBO_NODE_ELEMENT) return &node->v.element.children;
  return nullptr;  // text, comments; a template's content lies outside the tree
}

// Calls visit(element) for each element below scope in document order until it returns true.
template <class Visit>
void walk_elements(const GumboNode* scope, Visit visit) {
  std::vector<std::pair<const GumboNode*, unsigned>> stack;
  if (children_of(scope)) stack.emplace_back(scope, 0);
  while (!stack.empty()) {
    const GumboNode* current = stack.back().first;
    const unsigned index = stack.back().second++;
    const GumboVector* children = children_of(current);
    if (index >= children->length) {
      stack.pop_back();
      continue;
    }
    const auto* child = static_cast<const GumboNode*>(children->data[index]);
    if (!is_element(child)) continue;
    if (visit(child)) return;
    if (children_of(child)) stack.emplace_back(child, 0);
  }
}

}  // namespace

SelectorList SelectorList::parse(std::string_view text) {
  SelectorList list;
  list.selectors_ = Parser(text).list<Complex, Compound, AttributeTest>();
  return list;
}

bool SelectorList::matches_compound(const Compound& compound, const GumboNode* element) {
  if (!compound.tag.empty() && tag_name(element) != compound.tag) return false;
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

bool SelectorList::matches_complex(const Complex& complex, const GumboNode* element) {
  if (!matches_compound(complex.back(), element)) return false;
  // With descendant combinators only, taking the nearest matching ancestor for each compound
  // never misses a match.
  const GumboNode* at = element;
  for (std::size_t i = complex.size() - 1; i-- > 0;) {
    at = parent_element(at);
    while (at && !matches_compound(complex[i], at)) at = parent_element(at);
    if (!at) return false;
  }
  return true;
}

bool SelectorList::matches(const GumboNode* element) const {
  if (!is_element(element)) return false;
  for (const auto& complex : selectors_)
    if (matches_complex(complex, element)) return true;
  return false;
}

const GumboNode* select_first(const GumboNode* scope, const SelectorList& list) {
  const GumboNode* found = nullptr;
  walk_elements(scope, [&](const GumboNode* e) {
    if (!list.matches(e)) return false;
    found = e;
    return true;
  });
  return found;
}

std::vector<const GumboNode*> select_all(const GumboNode* scope, const SelectorList& list) {
  std::vector<const GumboNode*> found;
  walk_elements(scope, [&](const GumboNode* e) {
    if (list.matches(e)) found.push_back(e);
    return false;
  });
  return found;
}

}  // namespace rh::catalogue
