#pragma once
// Markup handed to the HTML parser: a view of text whose byte just past its end is a NUL.
// gumbo 0.10 may read one byte past its input (an unfinished character reference at the very
// end), so the text must be followed by one: a std::string always is, and a page body
// received into mapped pages ends with one of its own (page_body.hpp).
//
//   const HtmlDocument doc(body);  // body: std::string or PageBody
//
// A view does not keep its text alive: the text must outlive every use of the view (and of a
// document parsed from it).

#include <cstddef>
#include <string>
#include <string_view>

namespace rh::catalogue {

class HtmlText {
 public:
  // Implicit: wherever markup is read, a std::string of it will do.
  HtmlText(const std::string& text) noexcept : text_(text) {}

  // `size` bytes at `data`, where data[size] must be a NUL.
  static HtmlText followed_by_nul(const char* data, std::size_t size) noexcept { return HtmlText(data, size); }

  const char* data() const noexcept { return text_.data(); }
  std::size_t size() const noexcept { return text_.size(); }
  std::string_view view() const noexcept { return text_; }

 private:
  HtmlText(const char* data, std::size_t size) noexcept : text_(data, size) {}
  std::string_view text_;
};

}  // namespace rh::catalogue
