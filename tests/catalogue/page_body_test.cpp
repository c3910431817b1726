// A page body received in pieces into mapped pages: it keeps every byte in order, stays
// followed by the NUL the parser may read, refuses bytes past its cap, and reads as the same
// page as a std::string of it.

#include <gtest/gtest.h>

#include <string>

#include "catalogue/category_page.hpp"
#include "catalogue/page_body.hpp"
#include "core/error.hpp"

namespace rh::catalogue {
namespace {

std::string item(const std::string& title) {
  return "<article class=post><h2 class=entry-title>" + title + "</h2><a href=/series/" + title +
         "/>go</a></article>";
}

TEST(PageBody, PiecesMakeTheWholePageFollowedByNul) {
  std::string page = "<!doctype html><body>";
  for (int i = 0; i < 2000; ++i) page += item("Show" + std::to_string(i));
  // Pieces of odd sizes across many growths, with and without an announced length.
  for (const bool announced : {false, true}) {
    SCOPED_TRACE(announced ? "length announced" : "no length");
    PageBody body(page.size());
    if (announced) body.reserve(page.size());
    for (std::size_t at = 0; at < page.size(); at += 1237) body.append(std::string_view(page).substr(at, 1237));
    ASSERT_EQ(body.size(), page.size());
    EXPECT_EQ(body.text().view(), page);
    EXPECT_EQ(body.text().data()[body.size()], '\0');
    const auto items = read_category_page(body.text());
    ASSERT_EQ(items.size(), 2000u);
    EXPECT_EQ(items.back().name, "Show1999");
  }
}

TEST(PageBody, BytesPastTheCapAreRefusedAndTheBodyKept) {
  PageBody body(10);
  body.append("<b>0123");
  EXPECT_THROW(body.append("4567"), Error);
  EXPECT_EQ(body.text().view(), "<b>0123");
  body.append("456");  // exactly the cap
  EXPECT_EQ(body.text().view(), "<b>0123456");
  EXPECT_EQ(body.text().data()[10], '\0');
  EXPECT_THROW(body.append("7"), Error);
}

}  // namespace
}  // namespace rh::catalogue
