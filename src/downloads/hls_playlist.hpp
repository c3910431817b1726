#pragma once
// Reading HLS playlists for a download: the variant of a master playlist with the highest
// bandwidth, the segment lines of a media playlist, and the features a plain succession of
// segment bodies cannot carry (encryption, byte ranges, initialisation sections).
//
// A playlist's lines are walked in place and a segment's address is resolved only when it is
// fetched: a playlist of many short lines, or one whose address is long, costs its own text and
// one address at a time, never one address per line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/url.hpp"

namespace rh::downloads {

// The lines of a playlist one at a time (split at line feeds; a carriage return before one is
// dropped; a final line without a line feed counts).
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}
  std::optional<std::string_view> next();

 private:
  std::string_view rest_;
  bool done_ = false;
};

// The address a playlist's lines are resolved against, parsed once.
class PlaylistBase {
 public:
  explicit PlaylistBase(std::string_view playlist_url);

  // A playlist line as an address: http:// and https:// lines unchanged; anything else resolved
  // against the playlist's address by the URL rules (a "/" line keeps the playlist's host and
  // port); when that fails, "{address up to its last /}/{line}".
  std::string resolve(std::string_view line) const;

 private:
  std::optional<url::Url> url_;
  std::string folder_;  // the address up to, not including, its last "/"
};

// True when the text contains "#EXT-X-STREAM-INF".
bool is_master_playlist(std::string_view text);

// The address of the variant with the highest BANDWIDTH (a later one wins a tie; one without a
// readable bandwidth counts as 0), resolved against the playlist's address; none when no
// "#EXT-X-STREAM-INF" line is followed by an address line.
std::optional<std::string> choose_variant(std::string_view text, std::string_view playlist_url);

// The segments of a media playlist: every line that is neither empty nor a "#" line, in order.
// Holds the playlist's text and walks it with a cursor.
class MediaSegments {
 public:
  MediaSegments(std::string text, std::string_view playlist_url);
  MediaSegments(const MediaSegments&) = delete;
  MediaSegments& operator=(const MediaSegments&) = delete;

  std::uint64_t count() const { return count_; }
  const std::string& text() const { return text_; }

  // The next segment's line (trimmed); none after the last.
  std::optional<std::string_view> next_line();
  // Passes over the next `n` segments.
  void skip(std::uint64_t n);
  // A segment line as an address (PlaylistBase::resolve).
  std::string address(std::string_view line) const { return base_.resolve(line); }

 private:
  const std::string text_;
  const PlaylistBase base_;
  std::uint64_t count_ = 0;
  LineReader reader_;
};

// Why the stream cannot be saved as the succession of its segment bodies, or none.
std::optional<std::string> unsupported_feature(std::string_view media_playlist);

}  // namespace rh::downloads
