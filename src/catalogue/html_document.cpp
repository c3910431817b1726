#include "catalogue/html_document.hpp"

#include <new>

#include "catalogue/html_markup_scan.hpp"
#include <utility>
#include <vector>

namespace rh::catalogue {

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Gumbo's defaults, but keeping no parse errors: each error record holds a copy of the stack of
// open elements, so markup with many errors deep down would cost memory and time with the
// square of its size, and nothing here reads them.
const GumboOptions& parse_options() {
  static const GumboOptions options = [] {
    GumboOptions o = kGumboDefaultOptions;
    o.max_errors = 0;
    return o;
  }();
  return options;
}

GumboOutput* parse(std::string_view html) {
  if (auto problem = markup_beyond_limits(html)) throw HtmlError("page not read: " + *problem);
  GumboOutput* output = gumbo_parse_with_options(&parse_options(), html.data(), html.size());
  if (!output) throw std::bad_alloc();
  return output;
}

}  // namespace

HtmlDocument::HtmlDocument(std::string_view html) : output_(parse(html)) {}

HtmlDocument::~HtmlDocument() { gumbo_destroy_output(&parse_options(), output_); }

bool is_element(const GumboNode* node) noexcept {
  return node && (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE);
}

std::string tag_name(const GumboNode* element) {
  const GumboElement& e = element->v.element;
  std::string name;
  if (e.tag != GUMBO_TAG_UNKNOWN) {
    name = gumbo_normalized_tagname(e.tag);
  } else {
    GumboStringPiece original = e.original_tag;
    gumbo_tag_from_original_text(&original);  // strips "<", attributes and ">"
    name.assign(original.data, original.length);
  }
  for (char& c : name) c = ascii_lower(c);
  return name;
}

std::optional<std::string_view> attribute(const GumboNode* element, std::string_view name) {
  const GumboVector& attributes = element->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    const auto* a = static_cast<const GumboAttribute*>(attributes.data[i]);
    if (equals_ascii_case(a->name, name)) return std::string_view(a->value);
  }
  return std::nullopt;
}

std::string text_content(const GumboNode* node) {
  std::string text;
  // Depth-first in document order, without recursion: documents may nest very deeply.
  std::vector<std::pair<const GumboNode*, unsigned>> stack;
  auto visit = [&](const GumboNode* n) {
    switch (n->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE:
        text += n->v.text.text;
        break;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_DOCUMENT:
        stack.emplace_back(n, 0);
        break;
      default:  // comments; a template's content lies outside the tree
        break;
    }
  };
  if (node->type == GUMBO_NODE_TEMPLATE) return text;
  visit(node);
  while (!stack.empty()) {
    auto& [current, index] = stack.back();
    const GumboVector& children =
        current->type == GUMBO_NODE_DOCUMENT ? current->v.document.children : current->v.element.children;
    if (index >= children.length) {
      stack.pop_back();
      continue;
    }
    const auto* child = static_cast<const GumboNode*>(children.data[index++]);
    visit(child);
  }
  return text;
}

}  // namespace rh::catalogue
