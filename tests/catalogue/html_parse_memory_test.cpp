// What an HTML parse may cost the program: markup that gumbo's own assertions reject is a
// refused page, and all parses at once hold no more than the shared parse budget.

#include <gtest/gtest.h>

#include <assert.h>

#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/category_page.hpp"
#include "catalogue/html_document.hpp"
#include "catalogue/html_parse_budget.hpp"

namespace rh::catalogue {
namespace {

std::string times(const std::string& unit, std::size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// Markup on which gumbo 0.10.1 fails one of its assertions. A CDATA section in the text of a
// table's MathML or SVG integration point, then text: the assertion that no text is pending in
// handle_in_table.
const std::vector<std::string> kParserFailures = {
    "<table><math><mi><![CDATA[y]]>t",
    "<table><svg><desc><![CDATA[y]]>t",
    "<table><svg><title><![CDATA[y]]>t",
    "<table><svg><foreignObject><![CDATA[y]]>t",
    // Selects and foreign content across table sections, where gumbo's insertion modes disagree
    // with its stack of open elements (at one of them gumbo without its assertions would read
    // through a null pointer). These three are guards: the refusal above already covered them
    // when they were added, and they passed then as they pass now.
    "<table><math><select><mi><select><tr>",
    "<table><tr><math><td><mi><select></tr>",
    "<svg><tfoot><desc><select><select><td></tr><n><select><tbody></body>",
};

std::string item(const std::string& title) {
  return "<article class=post><h2 class=entry-title>" + title + "</h2><a href=/series-hindi/x/>go</a></article>";
}

TEST(HtmlParserFailure, MarkupGumboCannotFinishIsARefusedPage) {
  for (const std::string& failure : kParserFailures) {
    SCOPED_TRACE(failure);
    for (const std::string& page : {failure, "<body>" + item("Before") + failure + item("After")}) {
      try {
        const HtmlDocument doc(page);
        ADD_FAILURE() << "read";
      } catch (const HtmlError& e) {
        EXPECT_NE(std::string(e.what()).find("page not read: the HTML parser failed"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("parser.c"), std::string::npos) << e.what();
      }
      EXPECT_THROW(read_category_page(page), HtmlError);
    }
  }
  // The parses after it are read, and what the stopped ones held is given back.
  EXPECT_EQ(read_category_page("<body>" + item("One") + item("Two")).size(), 2u);
  EXPECT_EQ(HtmlParseBudget::shared().granted(), 0u);
  EXPECT_EQ(HtmlParseBudget::shared().held(), 0u);
}

// Outside a parse an assertion keeps its standard behaviour: the message, then abort().
TEST(HtmlParserFailureDeathTest, AssertionsOutsideAParseStillAbort) {
  EXPECT_DEATH(__assert_fail("x == y", "elsewhere.c", 12, "somewhere"), "elsewhere.c:12: somewhere: Assertion `x == y' failed");
}

// Grants are handed out in the order asked: one that does not fit yet keeps those behind it
// waiting even when they would fit, so a large page gets its turn among many small ones.
TEST(HtmlParseBudget, GrantsComeInTurnAndGoBack) {
  HtmlParseBudget budget(100);
  std::vector<std::string> order;
  std::map<std::string, HtmlParseBudget::Grant> grants;
  auto ask = [&](const std::string& name, std::size_t bytes) {
    budget.take_then(bytes, [&, name](HtmlParseBudget::Grant g) {
      order.push_back(name);
      grants[name] = std::move(g);
    });
  };
  auto give_back = [&](const std::string& name) { HtmlParseBudget::Grant gone = std::move(grants[name]); };
  ask("a", 60);
  ask("b", 50);  // waits for a
  ask("c", 10);  // would fit, waits behind b
  EXPECT_EQ(order, std::vector<std::string>{"a"});
  grants["a"].shrink_to(45);  // a's parse ended holding 45: b fits now, c not yet
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(budget.granted(), 95u);
  ask("d", 500);  // more than the whole budget: all of it, once everything else is back
  give_back("a");
  give_back("b");
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
  give_back("c");
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(grants["d"].bytes(), 100u);
  give_back("d");
  EXPECT_EQ(budget.granted(), 0u);
  EXPECT_EQ(budget.peak_granted(), 100u);
}

// A request withdrawn before its turn leaves the queue for good: its `then` never runs, and
// the requests it kept waiting are granted as soon as they fit. A granted request cannot be
// withdrawn: its grant stays with whoever got it.
TEST(HtmlParseBudget, WithdrawnRequestsLeaveTheQueue) {
  HtmlParseBudget budget(100);
  std::vector<std::string> order;
  std::map<std::string, HtmlParseBudget::Grant> grants;
  auto ask = [&](const std::string& name, std::size_t bytes) {
    return budget.take_then(bytes, [&, name](HtmlParseBudget::Grant g) {
      order.push_back(name);
      grants[name] = std::move(g);
    });
  };
  const auto a = ask("a", 80);
  const auto b = ask("b", 50);  // waits for a
  ask("c", 10);                 // fits, waits behind b
  const auto d = ask("d", 30);  // does not fit beside a and c
  EXPECT_EQ(budget.waiting(), 3u);
  EXPECT_TRUE(budget.withdraw(b));
  EXPECT_EQ(order, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(budget.waiting(), 1u);
  EXPECT_FALSE(budget.withdraw(b));  // gone already
  EXPECT_FALSE(budget.withdraw(a));  // granted
  EXPECT_EQ(budget.granted(), 90u);
  HtmlParseBudget::Grant gone = std::move(grants["a"]);
  gone = {};
  EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "d"}));  // never b
  grants.clear();
  EXPECT_EQ(budget.granted(), 0u);
  EXPECT_EQ(budget.waiting(), 0u);
  EXPECT_FALSE(budget.withdraw(d));
}

// Dense pages parsed at once, each at up to about 115 bytes of parse memory for each of its
// bytes: together they hold no more than the budget (by the arenas' own accounting), and each
// is read or refused as it is alone.
TEST(HtmlParseBudget, DensePagesParsedAtOnceHoldNoMoreThanTheBudget) {
  constexpr std::size_t kPage = std::size_t{512} << 10;
  // Two of these pages' grants (120 bytes a byte, and 64 MiB) fit at once, not three.
  HtmlParseBudget budget(2 * HtmlDocument::limits_for(kPage).max_bytes + (std::size_t{16} << 20));
  struct Page {
    std::string html;
    const char* refusal;  // nothing: read
  };
  const std::vector<Page> pages = {
      {times("<a>x", kPage / 4), nullptr},
      {times("<p><a>", kPage / 6), nullptr},
      {times("<a x><p>", kPage / 8), nullptr},
      {times("<a>x", kPage / 4), nullptr},
      // Formatting elements rebuilt in every block, about 190 bytes a byte.
      {times("<b><a><p>", 2 * kPage / 9), "parsing it needs more than"},
      {times("<div>", 2000), "elements nest more than 1024 deep"},
  };
  std::vector<std::future<std::optional<std::string>>> parses;
  for (const Page& page : pages)
    parses.push_back(std::async(std::launch::async, [&budget, &page]() -> std::optional<std::string> {
      try {
        const HtmlDocument doc(page.html, budget);
        return std::nullopt;
      } catch (const HtmlError& e) {
        return e.what();
      }
    }));
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    const auto refusal = parses[i].get();
    if (!pages[i].refusal) {
      EXPECT_EQ(refusal, std::nullopt);
    } else {
      ASSERT_TRUE(refusal);
      EXPECT_NE(refusal->find(pages[i].refusal), std::string::npos) << *refusal;
    }
  }
  EXPECT_LE(budget.peak_held(), budget.capacity());
  EXPECT_LE(budget.peak_granted(), budget.capacity());
  EXPECT_EQ(budget.held(), 0u);
  EXPECT_EQ(budget.granted(), 0u);
}

}  // namespace
}  // namespace rh::catalogue
