#pragma once
// The body of a large page as it arrives, in pages mapped for it alone (mapped_pages.hpp), so
// that it goes back to the system when it is dropped, whichever thread took or dropped it.
// Bodies of several MiB kept in malloc's heaps would stay with the heap of the thread that
// received them: glibc maps blocks that large itself only until it has seen one freed.
//
//   PageBody body(cap);
//   body.reserve(announced_length);
//   while (...) body.append(chunk);
//   const HtmlDocument doc(body.text());

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/html_text.hpp"
#include "catalogue/mapped_pages.hpp"
#include "core/error.hpp"

namespace rh::catalogue {

class PageBody {
 public:
  // A body of at most `cap` bytes.
  explicit PageBody(std::size_t cap) : cap_(cap) { bytes_.push_back('\0'); }

  // Room for `size` bytes (at most the cap) in one block.
  void reserve(std::size_t size) { bytes_.reserve(std::min(size, cap_) + 1); }

  // Throws rh::Error past the cap (the body is left as it was).
  void append(std::string_view chunk) {
    const std::size_t size = this->size() + chunk.size();
    if (size > cap_) throw Error("page body exceeds " + std::to_string(cap_) + " bytes");
    // Doubling, but never past the cap: a page near it takes one block of about its size.
    if (size + 1 > bytes_.capacity()) bytes_.reserve(std::min(std::max(size, 2 * this->size()), cap_) + 1);
    bytes_.pop_back();
    bytes_.insert(bytes_.end(), chunk.begin(), chunk.end());
    bytes_.push_back('\0');
  }

  std::size_t size() const noexcept { return bytes_.empty() ? 0 : bytes_.size() - 1; }  // none once moved from
  // The bytes, for the parser; valid while the body lives and is not appended to.
  HtmlText text() const noexcept { return HtmlText::followed_by_nul(bytes_.data(), size()); }

 private:
  std::size_t cap_;
  std::vector<char, MappedAllocator<char>> bytes_;  // the bytes, then one NUL
};

}  // namespace rh::catalogue
