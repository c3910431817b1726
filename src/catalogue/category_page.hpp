#pragma once
// Reading the built-in provider's category page: its items by CSS selector lists, each made a
// SearchResponse of the site.
//
//   for (const SearchResponse& r : read_category_page(body)) ...
//
// Items may nest in one another and share their title, link or poster element, or hold one
// another's titles; the text the item list carries is bounded by the page all the same (see
// kItemTextPerPageByte).

#include <cstddef>
#include <string>
#include <vector>

#include "catalogue/html_parse_budget.hpp"
#include "catalogue/html_text.hpp"
#include "catalogue/listing_records.hpp"

namespace rh::catalogue {

// Every text an item takes from the page (title, link, poster, year, rating and quality), every
// node walked to gather it, and each item's record with the texts made for it (its url and
// provider name), count against a budget of this many bytes for each byte of the page, and
// kItemTextSlack more. An ordinary page reads each text once (decoded text may be up to three
// times its markup: a stray byte becomes U+FFFD) and holds an item for hundreds of bytes of
// markup; a page whose items would copy shared text over and over, or whose tiny items would
// make a list far larger than the page, is refused instead.
inline constexpr std::size_t kItemTextPerPageByte = 4;
inline constexpr std::size_t kItemTextSlack = std::size_t{64} << 10;

// The titles of one category page, in document order; items without a title or link are left
// out. Throws HtmlError for markup refused as too costly to parse (html_document.hpp) or for
// items that would hold more than the budget above. The parse's memory is a grant of the
// program's shared parse budget, taken here (it may wait its turn) or given, taken for
// HtmlDocument::limits_for(html.size()).max_bytes.
std::vector<SearchResponse> read_category_page(HtmlText html);
std::vector<SearchResponse> read_category_page(HtmlText html, HtmlParseBudget::Grant grant);

}  // namespace rh::catalogue
