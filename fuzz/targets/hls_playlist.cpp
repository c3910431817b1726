// The download's HLS playlist reading. The input's first line is the playlist's address,
// the rest the playlist.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "downloads/hls_playlist.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const std::string_view address = input.substr(0, newline);
  const std::string_view text = input.substr(newline + 1);
  (void)rh::downloads::is_master_playlist(text);
  (void)rh::downloads::choose_variant(text, address);
  (void)rh::downloads::segment_urls(text, address);
  (void)rh::downloads::unsupported_feature(text);
  return 0;
}
