/*
 * Finds where an MPEG-TS stream starts inside a body by looking for three sync bytes spaced one
 * packet apart.
 */
#include "playback/segment_repair.hpp"

#include <algorithm>

namespace rh::playback {

namespace {

bool is_sync(std::string_view body, std::size_t at) {
  return static_cast<unsigned char>(body[at]) == kTsSyncByte;
}

}  // namespace

TransportStreamRepair repair_transport_stream(std::string_view body) {
  const std::size_t n = body.size();
  if (n < kTsMinSearchLength) {
    return {0, n >= kTsPacketLength && is_sync(body, 0)};
  }
  // Keeps s + 376 inside the body; for n = 600 only offsets 0 to 223 are tried.
  const std::size_t limit = std::min(n - 2 * kTsPacketLength, kTsMaxSearchOffsets);
  for (std::size_t s = 0; s < limit; ++s) {
    if (is_sync(body, s) && is_sync(body, s + kTsPacketLength) && is_sync(body, s + 2 * kTsPacketLength)) {
      return {s, true};
    }
  }
  // With no triple found, a leading sync byte alone still marks the body as a stream, with nothing
  // skipped.
  return {0, is_sync(body, 0)};
}

}  // namespace rh::playback
