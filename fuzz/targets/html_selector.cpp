// A scraped page and a selector list. The input's first line is the selector list, the rest
// the page; every match is read as the scraping provider reads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "catalogue/css_selector.hpp"
#include "catalogue/html_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace cat = rh::catalogue;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  std::optional<cat::SelectorList> selectors;
  try {
    selectors = cat::SelectorList::parse(input.substr(0, newline));
  } catch (const cat::SelectorError&) {
    return 0;
  }
  const cat::HtmlDocument document(input.substr(newline + 1));
  const auto matches = cat::select_all(document.root(), *selectors);
  const GumboNode* first = cat::select_first(document.root(), *selectors);
  if (matches.empty() != (first == nullptr)) std::abort();
  if (first != nullptr && matches.front() != first) std::abort();
  for (const GumboNode* element : matches) {
    if (!cat::is_element(element) || !selectors->matches(element)) std::abort();
    (void)cat::tag_name(element);
    (void)cat::attribute(element, "href");
    (void)cat::text_content(element);
    for (const GumboNode* inner : cat::select_all(element, *selectors)) (void)cat::tag_name(inner);
  }
  return 0;
}
