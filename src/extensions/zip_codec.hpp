#pragma once
// The compression methods of plugin packages: stored, deflate, enhanced deflate (Deflate64),
// bzip2, LZMA, XZ and Zstandard. Each decoder reads one entry's compressed bytes piece by
// piece and writes at most the entry's recorded size, so a lying or hostile entry can never
// make more output than the reader allowed for it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/error.hpp"

namespace rh::extensions {

// A package entry that cannot be read: damaged data, an unknown method, a size past the cap.
class ZipError : public rh::Error {
 public:
  using Error::Error;
};

// The compressed bytes of one entry, handed out in pieces.
class CompressedInput {
 public:
  virtual ~CompressedInput() = default;
  // The next piece; empty once the entry's data is used up. The view stays valid until the
  // next call.
  virtual std::span<const unsigned char> next() = 0;
};

namespace zip_method {
inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflate = 8;
inline constexpr std::uint16_t kDeflate64 = 9;
inline constexpr std::uint16_t kBzip2 = 12;
inline constexpr std::uint16_t kLzma = 14;
inline constexpr std::uint16_t kZstd = 93;
inline constexpr std::uint16_t kXz = 95;
}  // namespace zip_method

// Decodes the entry into `out` (replacing its content) until it holds exactly `size` bytes.
// Throws ZipError on an unknown method, damaged data, or data that ends before `size` bytes
// came out.
void decode_entry(std::uint16_t method, CompressedInput& in, std::size_t size, std::string& out);

}  // namespace rh::extensions
