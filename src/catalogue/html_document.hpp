#pragma once
// An HTML document parsed by gumbo (HTML5 tree construction, as a browser builds it), with the
// few DOM reads the scraping provider needs: an element's tag name and attributes, and its
// text as a browser's textContent gives it.
//
//   HtmlDocument doc(body);
//   for (const GumboNode* item : select_all(doc.root(), items)) ...

#include <gumbo.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace rh::catalogue {

// Markup refused before parsing because it would cost far more than its size (see
// html_markup_scan.hpp).
class HtmlError : public Error {
 public:
  using Error::Error;
};

class HtmlDocument {
 public:
  // Parses the bytes as an HTML document (HTML has no invalid input; bytes that are not UTF-8
  // become U+FFFD). Throws HtmlError for markup nested past 1024 open elements or a tag with
  // more than 1024 attributes, whose parsing would take time with the square of its size.
  explicit HtmlDocument(std::string_view html);
  ~HtmlDocument();
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;

  // The document node; elements are its descendants.
  const GumboNode* root() const noexcept { return output_->document; }

 private:
  GumboOutput* output_;  // owned; destroyed with the document
};

// True for element nodes (a <template> element included).
bool is_element(const GumboNode* node) noexcept;

// The element's local name in ASCII lower case ("div", "my-widget").
std::string tag_name(const GumboNode* element);

// The value of the attribute (names compared without ASCII case), or nothing.
std::optional<std::string_view> attribute(const GumboNode* element, std::string_view name);

// Every text inside the node, in document order, white-space-only text included and comments
// left out, as textContent does. A <template>'s content is not part of the tree, so it adds
// nothing.
std::string text_content(const GumboNode* node);

}  // namespace rh::catalogue
