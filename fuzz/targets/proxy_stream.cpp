// What the stream proxy does to upstream bodies: the playlist rewrite (every reference
// resolved against the playlist's address and wrapped as a proxy URL) and the repair of
// transport-stream segments behind an image header. The input's first line is the
// playlist's address, the rest its body; the whole input is also read as a segment.
// The rewrite is sent in pieces after being measured: the pieces, the measure and the whole
// rewrite must agree, with one output line per input line, and a limit below the length must
// stop it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/url.hpp"
#include "playback/playlist_links.hpp"
#include "playback/playlist_rewrite.hpp"
#include "playback/segment_repair.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const auto repair = rh::playback::repair_transport_stream(input);
  if (repair.skip > input.size() || (!repair.is_transport_stream && repair.skip != 0)) std::abort();

  const std::size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  std::optional<rh::url::Url> base;
  try {
    base = rh::url::parse(input.substr(0, newline));
  } catch (const rh::Error&) {
    base = rh::url::parse("https://cdn.example.com/a/b/index.m3u8?token=1");
  }
  const rh::playback::PlaylistLinks links(*base, 8080, std::string(R"({"Referer":"r"})"), "token");
  const rh::playback::AppendLink append = [&links](std::string& out, std::string_view reference) {
    links.append(out, reference);
  };
  const std::string_view text = input.substr(newline + 1);
  const std::string out = rh::playback::rewrite_playlist(text, append);
  if (!out.empty() && out.back() != '\n') std::abort();
  const std::size_t input_lines =
      static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + (!text.empty() && text.back() != '\n');
  if (static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')) != input_lines) std::abort();

  // In pieces of a size taken from the input.
  const std::size_t piece = 1 + (size % 997);
  rh::playback::PlaylistRewriter rewriter(text, append);
  std::string joined;
  std::string chunk;
  while (rewriter.next(chunk, piece)) {
    if (chunk.empty() || chunk.back() != '\n') std::abort();
    joined += chunk;
    chunk.clear();
  }
  if (joined != out || rewriter.over_limit()) std::abort();

  if (rh::playback::rewritten_length(text, append, out.size()) != out.size()) std::abort();
  if (!out.empty() && rh::playback::rewritten_length(text, append, out.size() - 1)) std::abort();
  return 0;
}
