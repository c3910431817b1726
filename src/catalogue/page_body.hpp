#pragma once
// The body of a large page as it arrives, in a block of its own taken through mapped_pages.hpp:
// pages mapped for it alone once it is large, so that it goes back to the system when it is
// dropped, whichever thread took or dropped it. Bodies of several MiB kept in malloc's heaps
// would stay with the heap of the thread that received them: glibc maps blocks that large
// itself only until it has seen one freed.
//
// The block's pages become resident only as bytes are written into them: room reserved for the
// length a page announces costs nothing until the page's bytes come, so a page that announces
// far more than it sends costs what it sent. Each piece is copied into the block in one go;
// the block doubles as the page comes, never past the cap.
//
//   PageBody body(cap);
//   body.reserve(announced_length);
//   while (...) body.append(chunk);
//   const HtmlDocument doc(body.text());

#include <cstddef>
#include <string_view>

#include "catalogue/html_text.hpp"

namespace rh::catalogue {

class PageBody {
 public:
  // An empty body of at most `cap` bytes (nothing taken yet).
  explicit PageBody(std::size_t cap) noexcept : cap_(cap) {}
  PageBody(PageBody&& other) noexcept;             // leaves `other` empty
  PageBody& operator=(PageBody&& other) noexcept;  // leaves `other` empty
  ~PageBody();

  // Room for `size` bytes (at most the cap) in one block. Throws std::bad_alloc.
  void reserve(std::size_t size);
  // Throws rh::Error past the cap, std::bad_alloc without memory; the body is left as it was.
  void append(std::string_view chunk);

  std::size_t size() const noexcept { return size_; }
  // The bytes, for the parser; valid while the body lives and is not appended to.
  HtmlText text() const noexcept;

 private:
  // Moves the bytes into a block of `room` bytes.
  void regrow(std::size_t room);

  std::size_t cap_;
  std::byte* block_ = nullptr;  // the bytes, then one NUL; none until something is taken
  std::size_t room_ = 0;        // the block's size
  std::size_t size_ = 0;
};

}  // namespace rh::catalogue
