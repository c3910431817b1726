#include "playback/playlist_rewrite.hpp"

#include "core/unicode_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace rh::playback {

namespace {

// Copies the tag line, rewriting the value of each URI="..." with at least one character.
// Matches do not overlap: scanning resumes after the closing quote of a match.
void rewrite_tag_line(std::string& out, std::string_view line, const AppendLink& append_link) {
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
    out += '"';
    copied = close + 1;
    search = close + 1;
  }
  out.append(line.substr(copied));
}

}  // namespace


std::string rewrite_playlist(std::string_view text, const AppendLink& append_link) {
  std::string out;
  // Every link line grows by the proxy's address and parameters: room for that up front.
  out.reserve(text.size() * 4 + 1024);
  while (!text.empty()) {
    const size_t feed = text.find('\n');
    const std::string_view line = unicode::trim_white_space(text.substr(0, feed));
    text = feed == std::string_view::npos ? std::string_view{} : text.substr(feed + 1);
    if (line.empty()) {
      // a blank line stays blank
    } else if (line.front() == '#') {
      if (line.find(kUriMarker) == std::string_view::npos) out.append(line);
      else rewrite_tag_line(out, line, append_link);
    } else {
      append_link(out, line);
    }
    out += '\n';
  }
  return out;
}

}  // namespace rh::playback
