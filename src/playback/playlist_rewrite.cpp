#include "playback/playlist_rewrite.hpp"

#include "core/unicode_text.hpp"

#include <algorithm>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace rh::playback {

namespace {

// Copies the tag line, rewriting the value of each URI="..." with at least one character.
// Matches do not overlap: scanning resumes after the closing quote of a match. Stops, returning
// false, once `out` is longer than `cap`.
bool rewrite_tag_line(std::string& out, std::string_view line, const AppendLink& append_link, std::size_t cap) {
  size_t copied = 0;  // line[0, copied) is already in out
  size_t search = 0;
  while (true) {
    const size_t marker = line.find(kUriMarker, search);
    if (marker == std::string_view::npos) break;
    const size_t value_start = marker + kUriMarker.size();
    const size_t close = line.find('"', value_start);
    if (close == std::string_view::npos) break;  // no later marker can be closed either
    if (close == value_start) {                 // URI="" holds nothing to rewrite
      search = marker + 1;
      continue;
    }
    out.append(line.substr(copied, value_start - copied));
    append_link(out, line.substr(value_start, close - value_start));
    if (out.size() > cap) return false;
    out += '"';
    copied = close + 1;
    search = close + 1;
  }
  out.append(line.substr(copied));
  return true;
}

}  // namespace


PlaylistRewriter::PlaylistRewriter(std::string_view text, AppendLink append_link, std::uint64_t limit)
    : rest_(text), append_link_(std::move(append_link)), room_(limit) {}

bool PlaylistRewriter::next(std::string& out, std::size_t min_bytes) {
  if (rest_.empty() || over_limit_) return false;
  const std::size_t start = out.size();
  const std::size_t cap =
      room_ >= std::numeric_limits<std::size_t>::max() - start ? std::numeric_limits<std::size_t>::max() : start + room_;
  while (!rest_.empty() && out.size() - start < min_bytes) {
    const size_t feed = rest_.find('\n');
    const std::string_view line = unicode::trim_white_space(rest_.substr(0, feed));
    rest_ = feed == std::string_view::npos ? std::string_view{} : rest_.substr(feed + 1);
    if (line.empty()) {
      // a blank line stays blank
    } else if (line.front() == '#') {
      if (line.find(kUriMarker) == std::string_view::npos) out.append(line);
      else if (!rewrite_tag_line(out, line, append_link_, cap)) over_limit_ = true;
    } else {
      append_link_(out, line);
    }
    out += '\n';
    if (over_limit_ || out.size() > cap) {
      over_limit_ = true;
      break;
    }
  }
  room_ -= std::min<std::uint64_t>(room_, out.size() - start);
  return true;
}

std::string rewrite_playlist(std::string_view text, const AppendLink& append_link) {
  return std::move(measure_rewrite(text, append_link, std::numeric_limits<std::uint64_t>::max(),
                                   std::numeric_limits<std::size_t>::max())
                       ->held);
}

std::optional<MeasuredRewrite> measure_rewrite(std::string_view text, const AppendLink& append_link,
                                               std::uint64_t limit, std::size_t hold) {
  constexpr std::size_t kPiece = 64 * 1024;
  MeasuredRewrite measured;
  PlaylistRewriter rewriter(text, append_link, limit);
  if (hold > 0) {
    // Every link line grows by the proxy's address and parameters: room for that up front.
    measured.held.reserve(std::min<std::uint64_t>(hold, text.size() * 4 + 1024));
    rewriter.next(measured.held, hold);
  }
  if (rewriter.over_limit()) return std::nullopt;
  measured.length = measured.held.size();
  if (rewriter.done()) return measured;
  measured.rest.emplace(rewriter);  // resumes where the held part ends
  std::string piece;
  while (rewriter.next(piece, kPiece)) {
    measured.length += piece.size();
    piece.clear();
  }
  if (rewriter.over_limit()) return std::nullopt;
  return measured;
}

std::optional<std::uint64_t> rewritten_length(std::string_view text, const AppendLink& append_link,
                                              std::uint64_t limit) {
  const auto measured = measure_rewrite(text, append_link, limit, 0);
  if (!measured) return std::nullopt;
  return measured->length;
}

}  // namespace rh::playback
