#pragma once
// A cursor over an entry's compressed pieces, for decoders that take bytes a few at a time
// (headers, bit streams) or hand a library "what is left of the current piece".

#include <cstddef>
#include <span>

#include "extensions/zip_codec.hpp"

namespace rh::extensions {

class CompressedFeed {
 public:
  explicit CompressedFeed(CompressedInput& input) : input_(input) {}

  // The unread bytes of the current piece, fetching the next piece once it is used up; empty
  // at the end of the data.
  std::span<const unsigned char> peek() {
    while (piece_.empty() && !ended_) {
      piece_ = input_.next();
      if (piece_.empty()) ended_ = true;
    }
    return piece_;
  }
  void consume(std::size_t n) { piece_ = piece_.subspan(n); }

  // One byte; throws when the data has ended.
  unsigned char byte() {
    const auto p = peek();
    if (p.empty()) throw_ended();
    consume(1);
    return p[0];
  }

  [[noreturn]] static void throw_ended() { throw ZipError("compressed data ends before the entry's recorded size"); }

 private:
  CompressedInput& input_;
  std::span<const unsigned char> piece_;
  bool ended_ = false;
};

}  // namespace rh::extensions
