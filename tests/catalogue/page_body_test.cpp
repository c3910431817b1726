// A page body received in pieces into mapped pages: it keeps every byte in order, stays
// followed by the NUL the parser may read, refuses bytes past its cap, and reads as the same
// page as a std::string of it.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "catalogue/category_page.hpp"
#include "catalogue/mapped_pages.hpp"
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

// A body moved into the parse takes its block along (small, or mapped pages of its own); the
// one moved from is empty, still followed by a NUL, and takes a block of its own again.
TEST(PageBody, MovingHandsTheBytesOver) {
  for (const std::size_t size : {std::size_t{100}, kMappedFrom * 2}) {
    SCOPED_TRACE(size);
    const std::string page(size, 'p');
    PageBody body(size);
    body.append(page);
    PageBody moved(std::move(body));
    EXPECT_EQ(moved.text().view(), page);
    EXPECT_EQ(body.size(), 0u);  // NOLINT(bugprone-use-after-move): what a move leaves is the point
    EXPECT_EQ(body.text().view(), "");
    EXPECT_EQ(body.text().data()[0], '\0');
    body.append("again");
    PageBody assigned(size);
    assigned.append(std::string(size / 2, 'a'));  // its own block, given back on assignment
    assigned = std::move(moved);
    EXPECT_EQ(assigned.text().view(), page);
    EXPECT_EQ(assigned.text().data()[size], '\0');
    EXPECT_EQ(moved.size(), 0u);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(body.text().view(), "again");
  }
}

}  // namespace
}  // namespace rh::catalogue
