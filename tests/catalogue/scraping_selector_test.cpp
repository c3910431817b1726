// The CSS selector matcher and textContent over gumbo's tree.

#include <gtest/gtest.h>

#include <type_traits>

#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>
#include <string>
#include <vector>

#include "catalogue/css_selector.hpp"
#include "catalogue/html_document.hpp"
#include "catalogue/scraping_provider.hpp"

namespace rh::catalogue {
namespace {

// The id attributes of the matches, in order.
std::vector<std::string> ids(const std::vector<const GumboNode*>& nodes) {
  std::vector<std::string> out;
  for (const GumboNode* n : nodes) out.emplace_back(attribute(n, "id").value_or("?"));
  return out;
}

std::string first_id(const GumboNode* scope, const std::string& selector) {
  const GumboNode* n = select_first(scope, SelectorList::parse(selector));
  return n ? std::string(attribute(n, "id").value_or("?")) : "";
}

const std::string kPage = R"j(<!doctype html>
<html><body>
<header id="hd"><a id="a0" href="/home">Home</a></header>
<ul data-results id="ul">
  <li id="li1"><article id="art1" class="post x"><h3 class="entry-title" id="h3">Late <b id="b">bold</b></h3>
      <h2 class="entry-title" id="h2">Early?</h2>
      <a id="a1" href="/series-hindi/one/">one</a><a id="a2" class="lnk-blk" href="/x">x</a></article></li>
</ul>
<article class="Post" id="art2"><span class="rating" id="r"><span id="rs">8.5</span></span></article>
<div id="d"><IMG id="img" SRC="/p.jpg"><my-widget id="w" data-kind="tv"></my-widget></div>
<template id="t"><article class="post" id="hidden"></article></template>
</body></html>)j";

TEST(CssSelector, MatchesEachSupportedFormInDocumentOrder) {
  HtmlDocument doc(kPage);
  struct Case {
    std::string selector;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"article", {"art1", "art2"}},
      {"article.post", {"art1"}},  // class names are case-sensitive
      {".entry-title", {"h3", "h2"}},
      {"ul[data-results] li article", {"art1"}},
      {"ul[data-results] li article, article.post", {"art1"}},  // each element once
      {"a[href*='/series-hindi/']", {"a1"}},
      {"a[href*=\"/x\"]", {"a2"}},
      {"a[href*='']", {}},  // an empty substring matches nothing
      {"a[href]", {"a0", "a1", "a2"}},
      {"header a", {"a0"}},
      {"span.rating span", {"rs"}},
      {"img[src]", {"img"}},  // upper-case tag and attribute names in the source
      {"IMG", {"img"}},
      {"my-widget[data-kind]", {"w"}},
      {"* b", {"b"}},
      {"article.post.x", {"art1"}},
      {"template", {"t"}},  // a template's content is outside the tree
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ids(select_all(doc.root(), SelectorList::parse(c.selector))), c.expected) << c.selector;
  }
}

TEST(CssSelector, FirstMatchOfAListIsTheFirstInDocumentOrder) {
  HtmlDocument doc(kPage);
  const GumboNode* item = select_first(doc.root(), SelectorList::parse("article"));
  // h3 comes first in the item even though h2 heads the list.
  EXPECT_EQ(first_id(item, "h2.entry-title, h3.entry-title, .entry-title"), "h3");
  // a1 matches only the last selector of the list but comes before the a.lnk-blk element.
  EXPECT_EQ(first_id(item, "a.lnk-blk, header a, a[href]"), "a1");
  EXPECT_EQ(first_id(item, "a.lnk-blk"), "a2");
  // An ancestor outside the searched element still counts, as with querySelector.
  const GumboNode* header_link = select_first(doc.root(), SelectorList::parse("header"));
  EXPECT_EQ(first_id(header_link, "body a"), "a0");
  // The element searched in is not a match itself.
  EXPECT_EQ(first_id(item, "article"), "");
}

// The one-walk matches of a whole document answer every search as a walk from the element
// searched in does: every element of the page as scope, for lists of every form.
TEST(CssSelector, DocumentMatchesAgreeWithSearchesFromEachElement) {
  HtmlDocument doc(kPage);
  const DocumentOrder order(doc.root());
  ASSERT_FALSE(order.elements().empty());
  for (const char* selector : {"article", ".entry-title", "ul[data-results] li article, article.post", "body a",
                               "span.rating span", "li * b", "html body div img[src]", "a.lnk-blk, header a, a[href]",
                               "nothing"}) {
    const SelectorList list = SelectorList::parse(selector);
    const SelectorMatches matches(order, list);
    std::vector<const GumboNode*> scopes(order.elements().begin(), order.elements().end());
    scopes.push_back(doc.root());
    for (const GumboNode* scope : scopes) {
      SCOPED_TRACE(std::string(selector) + " in " + (scope == doc.root() ? "the document" : tag_name(scope)));
      EXPECT_EQ(matches.first_below(scope), select_first(scope, list));
      EXPECT_EQ(matches.all_below(scope), select_all(scope, list));
      for (const GumboNode* e : select_all(scope, list)) EXPECT_TRUE(list.matches(e));
    }
  }
}

TEST(CssSelector, UnsupportedOrBrokenSelectorsAreErrors) {
  for (const char* bad : {"", " ", "a,", ",a", "a > b", "a+b", "a:hover", "#id", "a[href=x]", "a[href*=]",
                          "a[href*='x'", "a[", ".", "a..b", "1a", "a[href*='x\\'']"}) {
    EXPECT_THROW(SelectorList::parse(bad), SelectorError) << bad;
  }
}

TEST(HtmlText, TextContentKeepsWhiteSpaceNodesAndSkipsComments) {
  const std::string page = "<p id=p> <b>a</b> <!-- c --><i> </i>b &amp; c<br>\n</p>";
  HtmlDocument doc(page);
  const GumboNode* p = select_first(doc.root(), SelectorList::parse("p"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(text_content(p), " a  b & c\n");
}

// Repeated attributes are dropped, and the attributes after them keep their own names, however
// many repeats a page holds.
TEST(HtmlText, AttributesAfterRepeatedOnesKeepTheirNames) {
  for (const std::string html : {"<a hidden hidden href=/z>t</a>", "<p x x><a hidden hidden y y href=/z>t</a>",
                                 "<a class=a class=b href=/z>t</a>"}) {
    HtmlDocument doc(html);
    const GumboNode* a = select_first(doc.root(), SelectorList::parse("a"));
    ASSERT_NE(a, nullptr) << html;
    EXPECT_EQ(attribute(a, "href"), "/z") << html;
  }
}

TEST(HtmlText, DeepNestingNeitherCrashesNorLosesText) {
  std::string html;
  for (int i = 0; i < 1000; ++i) html += "<div>";
  html += "<span class=deep>x</span>";
  HtmlDocument doc(html);
  const GumboNode* deep = select_first(doc.root(), SelectorList::parse("div span.deep"));
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(text_content(doc.root()), "x");
}

std::string times(const std::string& unit, std::size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// The refusal's text, or nothing when the document is read; a read document nests no deeper
// than the bound.
std::optional<std::string> refusal(const std::string& html) {
  try {
    const HtmlDocument doc(html);
    EXPECT_LE(element_depth(doc.root()), 1024u);
    return std::nullopt;
  } catch (const HtmlError& e) {
    return e.what();
  }
}

// Pages whose trees stay shallow are read, however their markup would fool a scan of the tags:
// "<" comparisons in scripts, markup in comments, strings and styles, elements closed by the
// tree builder alone.
TEST(HtmlLimits, ShallowTreesAreReadWhateverTheirMarkup) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"closed elements", times("<div><span>x</span></div>", 5000)},
      {"unclosed list items, paragraphs and cells", times("<li>a<p>b<option>c<td>d<tr>", 5000)},
      {"unclosed definitions", "<dl>" + times("<dt>a<dd>b<p>c", 5000)},
      {"void and self-closed elements", times("<br><img src=x><input><hr/>", 5000) + "<svg>" + times("<path d='M0'/>", 5000)},
      {"comparisons in an unfinished-looking script",
       times("<div><script>for(var n=0;n<t.length;n++){if(a<b&&c<d)x()}</script></div>", 5000)},
      {"markup in comments, strings and styles",
       times("<!-- <div> --><script>if (a </div> b) x = '<div>';</script><style>p>a{}</style>", 5000)},
      {"a thousand open elements", times("<div>", 1000) + "x"},
      {"misnested formatting elements", times("<b><p></b>", 20'000)},
      {"a tag of a thousand attributes", "<div " + times("a ", 5000) + [] {
         std::string s;
         for (int i = 0; i < 1000; ++i) s += " a" + std::to_string(i);
         return s;
       }() + ">"},
  };
  for (const auto& [label, html] : cases) EXPECT_EQ(refusal(html), std::nullopt) << label;
}

// Dense markup whose tree stays shallow is read up to a category page's size cap: the parse is
// charged what it holds, freed blocks are reused, and the bound covers gumbo's densest records
// (a node and a parse error every few bytes). What gumbo holds grows in step with the markup,
// so each shape is measured on 512 KiB against the bound's share for each byte of a page at the
// cap, and the densest is read at the cap itself.
TEST(HtmlLimits, DenseShallowMarkupIsReadUpToThePageCap) {
  constexpr std::size_t kSample = std::size_t{512} << 10;
  const std::size_t per_byte =
      (HtmlDocument::limits_for(kCategoryPageCap).max_bytes - HtmlDocument::limits_for(0).max_bytes) / kCategoryPageCap;
  for (const std::string unit : {"<br>", "<p>", "x<br>", "<a>", "<a>x", "<p><a>", "<a x><p>", "<b><p>x</b>",
                                 "<p a b c d e f g h>", "<td>", "<table><td>x</table>"}) {
    SCOPED_TRACE(unit);
    const std::string html = times(unit, kSample / unit.size());
    const HtmlDocument doc(html);
    EXPECT_LE(doc.memory(), per_byte * kSample);
  }
  EXPECT_EQ(refusal(times("<a>x", kCategoryPageCap / 4)), std::nullopt);
}

// gumbo may read one byte past its input on an unfinished character reference at the end of
// the text; the document takes only text that ends in a NUL, so that byte is never outside it.
static_assert(!std::is_constructible_v<HtmlDocument, std::string_view>);
static_assert(!std::is_constructible_v<HtmlDocument, const char*, std::size_t>);

TEST(HtmlText, MarkupEndingInACharacterReferenceIsRead) {
  for (const std::string html : {"<p>x<a b=&lt", "<p>x&lt", "<p>x<a b=&#6"}) {
    SCOPED_TRACE(html);
    const HtmlDocument doc(html);
    EXPECT_EQ(text_content(doc.root()).substr(0, 1), "x");
  }
}

// Markup whose tree would nest past the bound is refused, whichever way it nests: by the
// parser's own stack, or by the depth of the tree it built.
TEST(HtmlLimits, MarkupNestedPastTheBoundIsRefusedWhateverItsShape) {
  const std::string too_deep = "elements nest more than 1024 deep";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"unclosed divs", times("<div>", 200'000)},
      {"just past the bound", times("<div>", 1030)},
      {"unclosed unknown elements and ruby text", times("<x-a><rt>", 5000)},
      {"raw-text elements below an integration point", "<svg><foreignObject>" + times("<x><style></x></style>", 20'000)},
      {"list items and definitions in one another", times("<li>a<dd>b", 20'000)},
      {"end tags with attributes in foreign content", "<svg>" + times("<g><g></g x='</g>'>", 20'000)},
      {"end tags that do not reach past a block", times("<span><div></span>", 20'000)},
      {"stray end tags", times("<div></x></y>", 20'000)},
      {"a table's fostered children", "<table>" + times("<div>", 20'000)},
  };
  for (const auto& [label, html] : cases) {
    const auto why = refusal(html);
    ASSERT_TRUE(why) << label;
    EXPECT_NE(why->find(too_deep), std::string::npos) << label << ": " << *why;
  }
}

TEST(HtmlLimits, WideOrCostlyMarkupIsRefused) {
  std::string attributes = "<div";
  for (int i = 0; i < 100'000; ++i) attributes += " a" + std::to_string(i);
  // Formatting elements closed with their paragraph are cloned again into each new one.
  std::string clones = "<p>";
  for (int i = 0; i < 600; ++i) clones += "<b id=" + std::to_string(i) + ">";
  clones += times("<p>x", 100'000);
  const std::vector<std::tuple<const char*, std::string, const char*>> cases = {
      {"many attributes", attributes + ">", "a tag has more than 1024 attributes"},
      {"formatting elements cloned for each paragraph", clones, "parsing it needs more than"},
  };
  for (const auto& [label, html, expected] : cases) {
    const auto why = refusal(html);
    ASSERT_TRUE(why) << label;
    EXPECT_NE(why->find(expected), std::string::npos) << label << ": " << *why;
  }
}

// Pages at the size cap made of the deepest shapes the reader takes: read or refused, and the
// program stays up.
TEST(HtmlLimits, PagesAtTheSizeCapOfTheDeepestShapesReadOrRefused) {
  constexpr std::size_t kCap = std::size_t{8} << 20;
  struct Shape {
    const char* label;
    std::string unit;
    bool read;  // else read or refused
  };
  const std::vector<Shape> shapes = {
      {"divs a thousand deep", times("<div>", 1000) + "x" + times("</div>", 1000), true},
      {"raw text below an integration point", "<svg><foreignObject>" + times("<x><style></x></style>", 1000) + "</svg>",
       false},
      {"formatting elements a thousand deep", times("<b>", 1000) + "x" + times("</b>", 1000), false},
  };
  for (const auto& [label, unit, read] : shapes) {
    SCOPED_TRACE(label);
    const auto why = refusal(times(unit, kCap / unit.size()));
    if (read) {
      EXPECT_EQ(why, std::nullopt);
    } else if (why) {
      EXPECT_NE(why->find("page not read"), std::string::npos) << *why;
    }
  }
}

}  // namespace
}  // namespace rh::catalogue
