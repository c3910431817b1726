#pragma once
// Repair of MPEG-TS segments that a source hides behind a few bytes of image header (a PNG or
// JPEG prefix in front of the transport stream): the body is cut at the first run of three
// packet sync bytes.

#include <cstddef>
#include <string_view>

namespace rh::playback {

inline constexpr std::size_t kTsPacketLength = 188;
inline constexpr unsigned char kTsSyncByte = 0x47;
// Bodies shorter than three packets are not searched, and only this many offsets are tried.
inline constexpr std::size_t kTsMinSearchLength = 3 * kTsPacketLength;
inline constexpr std::size_t kTsMaxSearchOffsets = 4096;

struct TransportStreamRepair {
  std::size_t skip = 0;       // bytes to drop from the front
  bool is_transport_stream = false;
};

// Reads no byte past offset 4095 + 376.
TransportStreamRepair repair_transport_stream(std::string_view body);

}  // namespace rh::playback
