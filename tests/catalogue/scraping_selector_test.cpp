// The CSS selector matcher and textContent over gumbo's tree.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "catalogue/css_selector.hpp"
#include "catalogue/html_document.hpp"
#include "catalogue/html_markup_scan.hpp"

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
    std::vector<const GumboNode*> scopes = order.elements();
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

// What the scan before parsing refuses, and what it lets through: pages a browser builds
// shallow trees from pass however many elements they hold; markup that nests deep, however it
// tries to hide its tags from the scan, does not.
TEST(HtmlMarkup, DeepOrWideMarkupIsRefusedAndShallowMarkupPasses) {
  auto times = [](const std::string& unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
  };
  struct Case {
    const char* label;
    std::string html;
    const char* refusal;  // nullptr: read
  };
  const std::vector<Case> cases = {
      {"closed elements", times("<div><span>x</span></div>", 1500), nullptr},
      {"unclosed list items and paragraphs", times("<li>a<p>b<option>c<td>d<tr>", 1500), nullptr},
      {"unclosed definitions", "<dl>" + times("<dt>a<dd>b<p>c", 1500), nullptr},
      {"void elements", times("<br><img src=x><input><meta charset=x><hr/>", 1500), nullptr},
      {"self-closed svg shapes", "<svg>" + times("<path d='M0 0'/>", 1500) + "</svg>", nullptr},
      {"end tags past unclosed inline elements", times("<div><span><b>x</div>", 300), nullptr},
      {"markup in comments and scripts' strings",
       times("<!-- <div> --><script>if (a </div> b) x = '</div>';</script><style>p>a{}</style>", 1500), nullptr},
      {"unclosed divs", times("<div>", 20'000), "elements nest more than 1024 deep"},
      {"unclosed unknown elements", times("<x-a>", 2000), "elements nest more than 1024 deep"},
      {"unclosed ruby text", times("<rt>", 2000), "elements nest more than 1024 deep"},
      {"list items and definitions in one another", times("<li>a<dd>b", 600), "elements nest more than"},
      {"end tags that do not reach past a block", times("<span><div></span>", 1100), "elements nest more than"},
      {"stray end tags", times("<div></x></y>", 1100), "elements nest more than"},
      {"abrupt comments", times("<!--><div>", 1100), "elements nest more than"},
      {"quoted attributes hiding no tags", times("<div title='>'>", 1100), "elements nest more than"},
      {"tags in text of an element the tree builder may ignore",
       "<select><iframe>" + times("<div>", 1100) + "</iframe>", "elements nest more than"},
      {"end tags inside script text", "<div>" + times("<div><script></div></script>", 1100), "elements nest"},
      {"many attributes", "<div " + times("a ", 2000) + ">", "a tag has more than 1024 attributes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (!c.refusal) {
      EXPECT_EQ(markup_beyond_limits(c.html), std::nullopt);
      EXPECT_NO_THROW(HtmlDocument{c.html});
    } else {
      const auto problem = markup_beyond_limits(c.html);
      ASSERT_TRUE(problem);
      EXPECT_NE(problem->find(c.refusal), std::string::npos) << *problem;
      try {
        HtmlDocument doc(c.html);
        ADD_FAILURE() << "parsed";
      } catch (const HtmlError& e) {
        EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace rh::catalogue
