/*
 * Parses HLS playlists without copying their lines: LineReader hands out views into the text, and
 * each address is resolved only when asked for. choose_variant pairs every stream tag with the
 * line after it and keeps the best bandwidth. MediaSegments owns a media playlist's text, counts
 * its segment lines once, then serves them through its own cursor. unsupported_feature scans for
 * tags that rule out joining segment bodies.
 */
#include "downloads/hls_playlist.hpp"

#include <charconv>
#include <utility>

#include "core/url.hpp"

namespace rh::downloads {
namespace {

// Strips ASCII blanks from both ends; an all-blank line becomes empty, which is_segment_line
// treats as no segment.
std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view address_base(std::string_view url) {
  const auto slash = url.rfind('/');
  return slash == std::string_view::npos ? url : url.substr(0, slash);
}

// Splits the attribute list at every comma without honouring quotes and returns the first
// BANDWIDTH piece that parses fully: "BANDWIDTH=1280000,RESOLUTION=640x360" gives 1280000. A value
// that is empty or not wholly digits moves on to the next piece, and finally to 0.
std::uint64_t bandwidth_of(std::string_view tag_line) {
  const auto colon = tag_line.find(':');
  if (colon == std::string_view::npos) return 0;
  std::string_view rest = tag_line.substr(colon + 1);
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    std::string_view piece = trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    constexpr std::string_view kKey = "BANDWIDTH=";
    if (!piece.starts_with(kKey)) continue;
    std::string_view digits = piece.substr(kKey.size());
    // from_chars rejects a leading '+', so "+500" is read as 500 only after it is dropped.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty()) return v;
  }
  return 0;
}

// The value of an attribute in a tag's attribute list (quotes removed), if present.
std::optional<std::string_view> attribute(std::string_view tag_line, std::string_view name) {
  const auto colon = tag_line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view rest = tag_line.substr(colon + 1);
  while (!rest.empty()) {
    // Commas inside quoted values do not split.
    std::size_t end = 0;
    bool quoted = false;
    // METHOD=AES-128,URI="a,b" splits into METHOD=AES-128 and URI="a,b".
    while (end < rest.size() && (quoted || rest[end] != ',')) {
      if (rest[end] == '"') quoted = !quoted;
      ++end;
    }
    std::string_view piece = trim(rest.substr(0, end));
    rest = end < rest.size() ? rest.substr(end + 1) : std::string_view{};
    const auto eq = piece.find('=');
    if (eq == std::string_view::npos || trim(piece.substr(0, eq)) != name) continue;
    std::string_view value = trim(piece.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }
  return std::nullopt;
}

bool is_segment_line(std::string_view line) { return !line.empty() && !line.starts_with('#'); }

}  // namespace

std::optional<std::string_view> LineReader::next() {
  // done_ is needed because a last line without a line feed leaves rest_ unchanged. A text ending
  // in a line feed yields no empty last line.
  if (done_ || rest_.empty()) return std::nullopt;
  const auto nl = rest_.find('\n');
  std::string_view line = rest_.substr(0, nl);
  if (nl == std::string_view::npos) {
    done_ = true;
  } else {
    rest_.remove_prefix(nl + 1);
  }
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

PlaylistBase::PlaylistBase(std::string_view playlist_url) : folder_(address_base(playlist_url)) {
  try {
    // An address url::parse rejects leaves url_ empty, and resolve then uses only the folder_
    // join.
    url_.emplace(url::parse(playlist_url));
  } catch (const std::exception&) {
  }
}

std::string PlaylistBase::resolve(std::string_view line) const {
  if (line.starts_with("http://") || line.starts_with("https://")) return std::string(line);
  if (url_) {
    try {
      return url::join(*url_, line);
    } catch (const std::exception&) {
    }
  }
  std::string out;
  out.reserve(folder_.size() + 1 + line.size());
  out += folder_;
  out += '/';
  out += line;
  return out;
}

bool is_master_playlist(std::string_view text) { return text.find("#EXT-X-STREAM-INF") != std::string_view::npos; }

std::optional<std::string> choose_variant(std::string_view text, std::string_view playlist_url) {
  // Only the chosen line is kept while walking; it is resolved once at the end.
  LineReader lines(text);
  std::uint64_t best = 0;
  std::optional<std::string_view> chosen;
  std::optional<std::string_view> line = lines.next();
  while (line) {
    std::optional<std::string_view> next = lines.next();
    const std::string_view tag = trim(*line);
    // A tag counts only when the very next line is an address; a tag followed by a blank, a "#"
    // line or the end is passed over.
    if (tag.starts_with("#EXT-X-STREAM-INF") && next) {
      const std::string_view address = trim(*next);
      if (is_segment_line(address)) {
        const std::uint64_t bandwidth = bandwidth_of(tag);
        // With `>=`, a later variant wins a tie. The first variant is chosen even with an
        // unreadable bandwidth, since 0 >= 0.
        if (bandwidth >= best) {
          best = bandwidth;
          chosen = address;
        }
      }
    }
    line = next;
  }
  if (!chosen) return std::nullopt;
  return PlaylistBase(playlist_url).resolve(*chosen);
}

// reader_ views text_, which holds only because text_ is declared before reader_ and so is filled
// first. A copy's reader would view the other object's text.
MediaSegments::MediaSegments(std::string text, std::string_view playlist_url)
    : text_(std::move(text)), base_(playlist_url), reader_(text_) {
  // Counting uses a separate LineReader, so reader_ still starts at the first line.
  LineReader lines(text_);
  while (auto line = lines.next()) count_ += is_segment_line(trim(*line)) ? 1 : 0;
}

std::optional<std::string_view> MediaSegments::next_line() {
  while (auto line = reader_.next()) {
    const std::string_view trimmed = trim(*line);
    if (is_segment_line(trimmed)) return trimmed;
  }
  return std::nullopt;
}

void MediaSegments::skip(std::uint64_t n) {
  // Stops early when the segments run out, after which next_line returns none.
  for (std::uint64_t i = 0; i < n && next_line(); ++i) {
  }
}

// Returns the reason for the first offending tag in line order. A key with METHOD=NONE, or with no
// METHOD at all, passes.
std::optional<std::string> unsupported_feature(std::string_view media_playlist) {
  LineReader lines(media_playlist);
  while (auto raw = lines.next()) {
    const std::string_view line = trim(*raw);
    if (line.starts_with("#EXT-X-KEY")) {
      const auto method = attribute(line, "METHOD");
      if (method && *method != "NONE") {
        return "Unsupported HLS stream: its segments are encrypted (METHOD=" + std::string(*method) +
               ") and cannot be saved";
      }
    } else if (line.starts_with("#EXT-X-BYTERANGE")) {
      return std::string("Unsupported HLS stream: its segments are byte ranges of a larger file and cannot be saved");
    } else if (line.starts_with("#EXT-X-MAP")) {
      return std::string(
          "Unsupported HLS stream: its segments need an initialisation section (#EXT-X-MAP) and cannot be saved");
    }
  }
  return std::nullopt;
}

}  // namespace rh::downloads
