// The CSS selector matcher and textContent over gumbo's tree.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/css_selector.hpp"
#include "catalogue/html_document.hpp"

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

constexpr const char* kPage = R"j(<!doctype html>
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

TEST(CssSelector, UnsupportedOrBrokenSelectorsAreErrors) {
  for (const char* bad : {"", " ", "a,", ",a", "a > b", "a+b", "a:hover", "#id", "a[href=x]", "a[href*=]",
                          "a[href*='x'", "a[", ".", "a..b", "1a", "a[href*='x\\'']"}) {
    EXPECT_THROW(SelectorList::parse(bad), SelectorError) << bad;
  }
}

TEST(HtmlText, TextContentKeepsWhiteSpaceNodesAndSkipsComments) {
  HtmlDocument doc("<p id=p> <b>a</b> <!-- c --><i> </i>b &amp; c<br>\n</p>");
  const GumboNode* p = select_first(doc.root(), SelectorList::parse("p"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(text_content(p), " a  b & c\n");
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

}  // namespace
}  // namespace rh::catalogue
