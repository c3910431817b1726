// The download's HLS playlist reading. The input's first line is the playlist's address,
// the rest the playlist. Checks that the segment walk yields exactly the counted segment lines,
// that a resolved address stays within a fixed multiple of the address and the line it comes
// from, and that what would reach the HTTP client is bounded and free of blanks, controls and
// non-ASCII bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "downloads/download_request.hpp"
#include "downloads/hls_playlist.hpp"

namespace {

void check_fetchable(const std::string& address) {
  std::string fetched;
  try {
    fetched = rh::downloads::fetchable_address(address);
  } catch (const rh::Error&) {
    return;
  }
  if (fetched.size() > rh::downloads::kMaxAddressBytes) std::abort();
  if (!fetched.starts_with("http://") && !fetched.starts_with("https://")) return;
  for (unsigned char c : fetched) {
    if (c <= 0x20 || c >= 0x7F) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const std::string_view address = input.substr(0, newline);
  const std::string_view text = input.substr(newline + 1);
  (void)rh::downloads::is_master_playlist(text);
  (void)rh::downloads::unsupported_feature(text);
  if (auto variant = rh::downloads::choose_variant(text, address)) {
    if (variant->empty()) std::abort();
    check_fetchable(*variant);
  }

  rh::downloads::MediaSegments segments{std::string(text), address};
  const std::string& held = segments.text();
  std::uint64_t n = 0;
  while (auto line = segments.next_line()) {
    ++n;
    if (line->empty() || line->front() == '#' || line->find('\n') != std::string_view::npos) std::abort();
    if (line->data() < held.data() || line->data() + line->size() > held.data() + held.size()) std::abort();
    const std::string resolved = segments.address(*line);
    // At worst each byte becomes %EF%BF%BD (an invalid byte read as U+FFFD, percent-encoded).
    if (resolved.size() > 9 * (address.size() + line->size()) + 32) std::abort();
    check_fetchable(resolved);
  }
  if (n != segments.count()) std::abort();
  return 0;
}
