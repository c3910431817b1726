/*
 * Parses HTML into a gumbo tree held in an HtmlParseArena, under limits scaled to the markup's
 * size and with memory granted from a parse budget, and offers a few DOM reads over that tree. All
 * three constructors lead to the one taking a Grant: the default one uses the shared budget, and
 * the budget one takes a grant sized by limits_for. That constructor turns each way the arena
 * stopped into an HtmlError, then walks the finished tree to bound its depth. element_depth and
 * text_content walk with explicit stacks instead of recursion, so deep markup cannot exhaust the
 * call stack.
 */
#include "catalogue/html_document.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace rh::catalogue {

namespace {

// Lowers ASCII letters only, without the C locale, so bytes outside ASCII pass through unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

std::string too_deep(std::size_t limit) { return fmt::format("elements nest more than {} deep", limit); }

// Element children of the document or an element (a template's content is not in the tree).
const GumboVector* children_of(const GumboNode* node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (node->type == GUMBO_NODE_ELEMENT) return &node->v.element.children;
  // Text, comment and template nodes give nullptr, which element_depth treats as having no
  // children.
  return nullptr;
}

}  // namespace

HtmlLimits HtmlDocument::limits_for(std::size_t size) {
  HtmlLimits limits;
  constexpr std::size_t kPerByte = 120;
  constexpr std::size_t kSlack = std::size_t{64} << 20;
  constexpr std::size_t kMost = HtmlParseBudget::kSharedCapacity;
  // The size test keeps size * kPerByte from overflowing. A 1 MiB page gets 120 MiB plus 64 MiB,
  // that is 184 MiB; any size at or past (kMost - 64 MiB) / 120 gets the whole shared capacity.
  limits.max_bytes = size >= (kMost - kSlack) / kPerByte ? kMost : size * kPerByte + kSlack;
  return limits;
}

HtmlDocument::HtmlDocument(HtmlText html) : HtmlDocument(html, HtmlParseBudget::shared()) {}

// The grant is taken before the arena is built, so any wait for the budget happens here, before
// parsing starts.
HtmlDocument::HtmlDocument(HtmlText html, HtmlParseBudget& budget)
    : HtmlDocument(html, budget.take(limits_for(html.size()).max_bytes)) {}

HtmlDocument::HtmlDocument(HtmlText html, HtmlParseBudget::Grant grant)
    : arena_(std::make_unique<HtmlParseArena>(limits_for(html.size()), std::move(grant))),
      output_(arena_->parse(html)) {
  const HtmlLimits& limits = arena_->limits();
  using Stop = HtmlParseArena::Stop;
  // Each stop reason becomes its own HtmlError message naming the limit that was passed; only
  // Stop::none goes on.
  switch (arena_->stopped()) {
    case Stop::none:
      break;
    case Stop::too_deep:
      throw HtmlError("page not read: " + too_deep(limits.max_open));
    case Stop::too_many_attributes:
      throw HtmlError(fmt::format("page not read: a tag has more than {} attributes", limits.max_attributes));
    case Stop::too_much_memory:
      throw HtmlError(fmt::format("page not read: parsing it needs more than {} MiB", limits.max_bytes >> 20));
    case Stop::parser_failed: {
      const auto& failure = arena_->failure();
      throw HtmlError(fmt::format("page not read: the HTML parser failed ({}:{}: {})", failure.file, failure.line,
                                  failure.assertion));
    }
  }
  // A null output with no recorded stop is reported as an allocation failure.
  if (!output_) throw std::bad_alloc();
  // The tree builder may nest a tree deeper than it ever held open (it moves misnested
  // formatting elements' children down), so the tree's own depth is bounded too.
  if (element_depth(output_->document) > limits.max_open) throw HtmlError("page not read: " + too_deep(limits.max_open));
}

HtmlDocument::~HtmlDocument() = default;

std::size_t element_depth(const GumboNode* node) {
  // One entry for each element open on the way down, not one for each child still to visit:
  // the walk holds as much as the tree is deep, however many children an element has.
  const std::size_t top = is_element(node) ? 1 : 0;
  // Starting at top means a lone element with no element children still has depth 1.
  std::size_t deepest = top;
  std::vector<std::pair<const GumboNode*, unsigned>> stack{{node, 0}};
  while (!stack.empty()) {
    // The reference into the stack is used only before the emplace_back below, which may
    // reallocate it; next_child is advanced first for that reason.
    auto& [current, next_child] = stack.back();
    const GumboVector* children = children_of(current);
    if (!children || next_child >= children->length) {
      stack.pop_back();
      continue;
    }
    const auto* child = static_cast<const GumboNode*>(children->data[next_child++]);
    if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE) {
      stack.emplace_back(child, 0);
      // The stack holds the start node plus the elements below it on this path. From the document
      // node down html, body, div: top 0, stack 4, depth 3.
      deepest = std::max(deepest, top + stack.size() - 1);
    }
  }
  return deepest;
}

bool is_element(const GumboNode* node) noexcept {
  return node && (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE);
}

std::string tag_name(const GumboNode* element) {
  const GumboElement& e = element->v.element;
  std::string name;
  // Known tags take gumbo's normalized name; unknown ones are read back from their original tag
  // text, so custom element names survive.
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
    // The first attribute with a matching name wins.
    if (equals_ascii_case(a->name, name)) return std::string_view(a->value);
  }
  return std::nullopt;
}

std::string text_content(const GumboNode* node) {
  // With the largest size_t as its budget the budgeted walk does not run out, so its optional is
  // dereferenced directly.
  std::size_t unlimited = static_cast<std::size_t>(-1);
  return *text_content(node, unlimited);
}

std::optional<std::string> text_content(const GumboNode* node, std::size_t& budget) {
  std::string text;
  // A template node gives empty text and charges nothing to the budget.
  if (node->type == GUMBO_NODE_TEMPLATE) return text;
  // Depth-first in document order, without recursion.
  std::vector<std::pair<const GumboNode*, unsigned>> stack;
  auto visit = [&](const GumboNode* n) {
    // Each node costs one before its text is charged, so even a tree of empty elements spends the
    // budget.
    if (budget == 0) return false;
    --budget;
    switch (n->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE: {
        const std::string_view piece = n->v.text.text;
        // A piece longer than what remains fails the whole read instead of giving truncated text:
        // with 5 left, "hello!" (6 bytes) fails.
        if (piece.size() > budget) return false;
        budget -= piece.size();
        text += piece;
        break;
      }
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_DOCUMENT:
        stack.emplace_back(n, 0);
        break;
      default:  // comments; a template's content lies outside the tree
        break;
    }
    return true;
  };
  auto spent = [&] {
    // Running out sets the budget to zero, so a caller sharing one budget across reads stops at
    // its next read too.
    budget = 0;
    return std::nullopt;
  };
  if (!visit(node)) return spent();
  while (!stack.empty()) {
    auto& [current, index] = stack.back();
    // children_of cannot give null here, because only elements and the document are ever pushed.
    const GumboVector& children = *children_of(current);
    if (index >= children.length) {
      stack.pop_back();
      continue;
    }
    if (!visit(static_cast<const GumboNode*>(children.data[index++]))) return spent();
  }
  return text;
}

}  // namespace rh::catalogue
