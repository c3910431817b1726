#pragma once
// Enhanced deflate (Deflate64, ZIP method 9): deflate with a 64 KiB window, distance codes 30
// and 31 (up to 65536 bytes back) and length code 285 carrying 16 extra bits (3 to 65538).
// zlib and the other packaged libraries do not decode it, so it is decoded here.

#include <cstddef>

#include "extensions/zip_feed.hpp"

namespace rh::extensions {

// Decodes the stream from `feed` into out[0, size). Stops as soon as `size` bytes are out;
// throws ZipError when the data is damaged or the last block ends before that.
void inflate64(CompressedFeed& feed, unsigned char* out, std::size_t size);

}  // namespace rh::extensions
