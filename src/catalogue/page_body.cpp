/*
 * Manages the growing block that holds a page body. reserve and append grow it through regrow,
 * which takes a new zeroed block, copies the bytes and gives the old block back. room_ always
 * counts one byte more than the bytes, for the NUL after them. Moves hand the block over and leave
 * the source with no block.
 */
#include "catalogue/page_body.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "catalogue/mapped_pages.hpp"
#include "core/error.hpp"

namespace rh::catalogue {

PageBody::PageBody(PageBody&& other) noexcept
    : cap_(other.cap_),
      block_(std::exchange(other.block_, nullptr)),
      room_(std::exchange(other.room_, 0)),
      size_(std::exchange(other.size_, 0)) {}

PageBody& PageBody::operator=(PageBody&& other) noexcept {
  if (this != &other) {
    if (block_) give_back(block_, room_);
    cap_ = other.cap_;
    block_ = std::exchange(other.block_, nullptr);
    room_ = std::exchange(other.room_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

PageBody::~PageBody() {
  if (block_) give_back(block_, room_);
}

void PageBody::reserve(std::size_t size) {
  // The +1 is for the NUL. An announced length above the cap takes only cap+1 bytes.
  const std::size_t room = std::min(size, cap_) + 1;
  if (room > room_) regrow(room);
}

void PageBody::append(std::string_view chunk) {
  // This runs before anything changes, so the body is left untouched. cap_-size_ can't underflow
  // because size_ never exceeds cap_.
  if (chunk.size() > cap_ - size_) throw Error("page body exceeds " + std::to_string(cap_) + " bytes");
  if (chunk.empty()) return;
  const std::size_t size = size_ + chunk.size();
  // Doubling, but never past the cap: a page near it takes one block of about its size.
  if (size + 1 > room_) regrow(std::min(std::max(size, 2 * size_), cap_) + 1);
  std::memcpy(block_ + size_, chunk.data(), chunk.size());
  block_[size] = std::byte{0};
  size_ = size;
}

HtmlText PageBody::text() const noexcept {
  // A literal's own terminator is the NUL that followed_by_nul needs.
  if (!block_) return HtmlText::followed_by_nul("", 0);
  return HtmlText::followed_by_nul(reinterpret_cast<const char*>(block_), size_);
}

void PageBody::regrow(std::size_t room) {
  // Zeros, not yet resident: only the pages the bytes are written into become so.
  std::byte* block = take_zeroed(room, Residency::on_touch);
  // The throw comes before block_ changes, so the body stays valid.
  if (!block) throw std::bad_alloc();
  if (block_) {
    // Only the bytes are copied. The new block is zeroed, so the byte after them is already a NUL.
    std::memcpy(block, block_, size_);
    give_back(block_, room_);
  }
  block_ = block;
  room_ = room;
}

}  // namespace rh::catalogue
