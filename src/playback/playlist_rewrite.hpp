#pragma once
// Rewriting of an HLS playlist so that every resource it names is fetched through the proxy.
// A scanner, not a regular expression library: lines can be very long and come from outside.
//
// Every reference grows by the proxy's address, the encoded playlist address and the headers
// text, so a playlist of many short lines rewrites to many times its size. The rewrite is
// therefore measured in one pass that holds only its first bytes (all of an ordinary playlist);
// the rest, if any, is produced again a piece at a time as it is sent.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace rh::playback {

// The attribute marker of a tag line whose quoted value is a URI.
inline constexpr std::string_view kUriMarker = "URI=\"";

// Appends to `out` the address that replaces one reference of the playlist.
using AppendLink = std::function<void(std::string& out, std::string_view reference)>;

// Line by line (split at line feeds; each line trimmed of Unicode white space):
//   an empty line stays empty;
//   a tag line ("#...") has every URI="value" (value not empty) replaced by URI="{link}";
//   any other tag line is copied;
//   any other line is a reference and becomes {link}.
// Every output line ends with a line feed. The text must outlive the rewriter.
class PlaylistRewriter {
 public:
  // The rewrite stops as soon as its output passes `limit` bytes (a tag line of many URI
  // attributes is stopped part way).
  PlaylistRewriter(std::string_view text, AppendLink append_link,
                   std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

  // Appends whole rewritten lines to `out` until it has grown by at least `min_bytes` or the
  // playlist is done. False once the playlist is done (or the limit passed) and nothing was
  // appended.
  bool next(std::string& out, std::size_t min_bytes);

  // True once the output has passed the limit; what `out` received last is then cut short.
  bool over_limit() const { return over_limit_; }
  // True once next() has nothing more to give.
  bool done() const { return rest_.empty() || over_limit_; }

 private:
  std::string_view rest_;
  AppendLink append_link_;
  std::uint64_t room_;  // bytes the output may still grow by
  bool over_limit_ = false;
};

// The whole rewritten playlist.
std::string rewrite_playlist(std::string_view text, const AppendLink& append_link);

// A rewrite measured in one pass, with its first bytes held.
struct MeasuredRewrite {
  std::uint64_t length = 0;  // of the whole output
  std::string held;          // the first bytes of the output, whole lines; all of it when `rest` is empty
  // Produces the output that follows `held`; it reads the text, which must outlive it.
  std::optional<PlaylistRewriter> rest;
};

// Rewrites `text`, holding the output until it has reached `hold` bytes (ending with the line
// that reaches it) and only counting after that; none as soon as the output passes `limit`.
std::optional<MeasuredRewrite> measure_rewrite(std::string_view text, const AppendLink& append_link,
                                               std::uint64_t limit, std::size_t hold);

// The length of the rewritten playlist, counted a piece at a time; none as soon as it passes
// `limit`.
std::optional<std::uint64_t> rewritten_length(std::string_view text, const AppendLink& append_link,
                                              std::uint64_t limit);

}  // namespace rh::playback
