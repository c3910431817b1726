// A scraped page and a selector list. The input's first line is the selector list, the rest
// the page. Every match is read as the scraping provider reads it, and the page is read as a
// category page. Oracles: a document that is read nests no deeper than the bound (measured
// here on the tree itself); the items of a category page carry no more text than the page
// allows; a refusal is an HtmlError, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/category_page.hpp"
#include "catalogue/css_selector.hpp"
#include "catalogue/html_document.hpp"

namespace {

namespace cat = rh::catalogue;

constexpr std::size_t kMaxDepth = 1024;

// Elements on the longest path of the tree, counted by a walk of its own.
std::size_t deepest(const GumboNode* document) {
  std::size_t most = 0;
  std::vector<std::pair<const GumboNode*, std::size_t>> stack{{document, 0}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    if (depth > most) most = depth;
    const GumboVector* children = node->type == GUMBO_NODE_DOCUMENT  ? &node->v.document.children
                                  : node->type == GUMBO_NODE_ELEMENT ? &node->v.element.children
                                                                     : nullptr;
    if (!children) continue;
    for (unsigned i = 0; i < children->length; ++i) {
      const auto* child = static_cast<const GumboNode*>(children->data[i]);
      if (cat::is_element(child)) stack.emplace_back(child, depth + 1);
    }
  }
  return most;
}

void check_selection(const cat::HtmlDocument& document, const cat::SelectorList& selectors) {
  const auto matches = cat::select_all(document.root(), selectors);
  const GumboNode* first = cat::select_first(document.root(), selectors);
  if (matches.empty() != (first == nullptr)) std::abort();
  if (first != nullptr && matches.front() != first) std::abort();
  std::size_t searched = 0;
  for (const GumboNode* element : matches) {
    if (!cat::is_element(element) || !selectors.matches(element)) std::abort();
    (void)cat::tag_name(element);
    (void)cat::attribute(element, "href");
    // Searches inside a few matches: in every one of nested matches they would cost the square
    // of the page.
    if (++searched > 8) continue;
    (void)cat::text_content(element);
    for (const GumboNode* inner : cat::select_all(element, selectors)) (void)cat::tag_name(inner);
  }
}

void check_category_page(const std::string& page) {
  std::vector<cat::SearchResponse> items;
  try {
    items = cat::read_category_page(page);
  } catch (const cat::HtmlError&) {
    return;
  }
  // Each text is charged once against the budget; the url repeats the link and the poster,
  // escaped as JSON (at most six bytes for one), around a fixed frame.
  const std::size_t budget = page.size() * cat::kItemTextPerPageByte + cat::kItemTextSlack;
  std::size_t carried = 0;
  for (const auto& item : items)
    carried += item.name.size() + item.url.size() + item.poster_url.value_or("").size() + item.quality.value_or("").size();
  if (carried > 8 * budget + 64 * items.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const std::string page(input.substr(newline + 1));
  check_category_page(page);
  std::optional<cat::SelectorList> selectors;
  try {
    selectors = cat::SelectorList::parse(input.substr(0, newline));
  } catch (const cat::SelectorError&) {
    return 0;
  }
  std::optional<cat::HtmlDocument> document;
  try {
    document.emplace(page);
  } catch (const cat::HtmlError&) {
    return 0;
  }
  if (deepest(document->root()) > kMaxDepth) std::abort();
  check_selection(*document, *selectors);
  return 0;
}
