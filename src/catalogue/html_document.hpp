#pragma once
// An HTML document parsed by gumbo (HTML5 tree construction, as a browser builds it), with the
// few DOM reads the scraping provider needs: an element's tag name and attributes, and its
// text as a browser's textContent gives it.
//
//   HtmlDocument doc(body);
//   for (const GumboNode* item : select_all(doc.root(), items)) ...

#include <gumbo.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/html_parse_arena.hpp"
#include "catalogue/html_parse_budget.hpp"
#include "catalogue/html_text.hpp"
#include "core/error.hpp"

namespace rh::catalogue {

// Markup whose parse was stopped, or whose tree was refused, because reading it would cost far
// more than its size (see html_parse_arena.hpp), or that the parser itself could not finish
// (html_parser_failure.hpp).
class HtmlError : public Error {
 public:
  using Error::Error;
};

class HtmlDocument {
 public:
  // Parses the bytes as an HTML document (HTML has no invalid input; bytes that are not UTF-8
  // become U+FFFD). Throws HtmlError when the tree nests more than 1024 elements deep, when the
  // parser's stack of open elements or one tag's attributes outgrow room for 1024 entries
  // (html_parse_arena.hpp), when the parse needs more memory than limits_for(html.size())
  // allows (past those, parsing takes time or memory with the square of the markup's size), or
  // when gumbo fails one of its assertions on it.
  // The parse's memory is a grant of `budget` (the program's shared one by default), taken
  // before the parse in turn with the other parses (it may wait, with no bound, until the
  // parses before it are over) or given by the caller, who took it for
  // limits_for(html.size()).max_bytes; a caller with a time limit takes it that way
  // (parse_grant_wait.hpp), as the scrape of a category page does.
  // The text is a std::string or a text followed by a NUL (html_text.hpp): gumbo may read the
  // byte just past the markup (see HtmlParseArena::parse).
  // The tree points into the text, which must outlive the document: no temporaries.
  explicit HtmlDocument(HtmlText html);
  HtmlDocument(HtmlText html, HtmlParseBudget& budget);
  HtmlDocument(HtmlText html, HtmlParseBudget::Grant grant);
  explicit HtmlDocument(std::string&&) = delete;
  HtmlDocument(std::string&&, HtmlParseBudget&) = delete;
  HtmlDocument(std::string&&, HtmlParseBudget::Grant) = delete;
  ~HtmlDocument();
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;

  // The document node; elements are its descendants.
  const GumboNode* root() const noexcept { return output_->document; }

  // Bytes the parse took from the system, the tree's included.
  std::size_t memory() const noexcept { return arena_->reserved(); }

  // The limits a document of `size` bytes is parsed within: memory up to 120 times its size
  // and 64 MiB more, and never more than the program's shared budget (html_parse_budget.hpp),
  // which a page at the size cap of a category page takes whole: every other parse then waits
  // for that one to end, and a scrape gives up waiting at its deadline (scraping_provider.hpp).
  // Gumbo's tree takes about 10 to 25 times the markup of an ordinary page and up to about
  // 115 times for the densest shallow markup ("<a>x", "<p><a>" or "<a x><p>" repeated: a node
  // and a parse error record every few bytes). Markup that makes the tree builder clone elements over and over
  // ("<b><a><p>" repeated, about 190 times) is read while the 64 MiB cover it and refused from
  // about 1 MiB on, and markup that would take yet more sooner.
  static HtmlLimits limits_for(std::size_t size);

 private:
  std::unique_ptr<HtmlParseArena> arena_;  // holds the whole tree
  GumboOutput* output_;                    // in arena_
};

// Elements on the longest path from the node down, the node included when it is an element.
// Walks the tree without recursion.
std::size_t element_depth(const GumboNode* node);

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

// As text_content, charging `budget` one for each node visited and one for each byte of text;
// nothing (and the budget spent) when it would run out.
std::optional<std::string> text_content(const GumboNode* node, std::size_t& budget);

}  // namespace rh::catalogue
