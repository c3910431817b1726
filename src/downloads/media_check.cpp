#include "downloads/media_check.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/ascii_case.hpp"

namespace rh::downloads {
namespace {

constexpr const char* kDash = "Not a media file: the address serves a DASH manifest, which cannot be downloaded";
constexpr const char* kHls = "Not a media file: the address serves an HLS playlist";
constexpr const char* kSmooth =
    "Not a media file: the address serves a Smooth Streaming manifest, which cannot be downloaded";
constexpr const char* kMarkup = "Not a media file: the address serves a web page or other markup";
constexpr const char* kBlank = "Not a media file: the address serves blank text";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == ':';
}

// An MP4 or QuickTime file whose first box holds the media data and is large enough for its
// size (bytes 0 to 3) to begin with the byte of "<" or of a blank (150 MB or more). No other box
// is that large at a file's start: every other first box's size begins with 00, and such a
// file starts with no markup to be mistaken for.
bool is_large_media_data_box(std::string_view head) { return head.size() >= 8 && head.substr(4, 4) == "mdat"; }

// An M2TS stream: 192-byte packets, each a 4-byte arrival time (any number) and a transport
// packet starting with its sync byte 47. Four packets at least, and every one in the bytes
// looked at, so that no text passes for one.
bool is_m2ts(std::string_view head) {
  constexpr std::size_t kPacket = 192;
  if (head.size() <= 4 + 3 * kPacket) return false;
  for (std::size_t at = 4; at < head.size(); at += kPacket) {
    if (head[at] != '\x47') return false;
  }
  return true;
}

// MPEG-1 Layer I audio with CRC: its frame headers begin FF FE, the bytes of a UTF-16 mark.
// Known by its layout: every frame in the bytes looked at (two at least) starts with a valid
// header (bit rate and sample rate neither free nor reserved, the first frame's sample rate)
// right where the frame before it ends, so that no text after a mark passes for it.
bool is_mpeg1_layer1_audio(std::string_view head) {
  static constexpr std::array<std::size_t, 3> kSampleRates = {44100, 48000, 32000};
  unsigned frames = 0;
  unsigned rate_index = 0;
  for (std::size_t at = 0; at + 4 <= head.size(); ++frames) {
    if (head[at] != '\xFF' || head[at + 1] != '\xFE') return false;
    const auto b2 = static_cast<std::uint8_t>(head[at + 2]);
    const auto b3 = static_cast<std::uint8_t>(head[at + 3]);
    const unsigned bitrate_index = b2 >> 4;
    if (frames == 0) rate_index = (b2 >> 2) & 3;
    if (bitrate_index == 0 || bitrate_index == 15 || rate_index == 3 || ((b2 >> 2) & 3) != rate_index ||
        (b3 & 3) == 2) {
      return false;
    }
    const std::size_t bitrate = 32000 * bitrate_index;  // Layer I: 32 to 448 kbit/s
    const std::size_t padding = (b2 >> 1) & 1;
    at += (12 * bitrate / kSampleRates[rate_index] + padding) * 4;
  }
  return frames >= 2;
}

enum class Order { bytes, utf16le, utf16be };

char16_t unit_at(std::string_view s, std::size_t at, Order order) {
  const auto a = static_cast<std::uint8_t>(s[at]);
  const auto b = static_cast<std::uint8_t>(s[at + 1]);
  return static_cast<char16_t>(order == Order::utf16le ? a | (b << 8) : (a << 8) | b);
}

// What `head` says once byte order marks and blank space are skipped: its characters as ASCII.
// With `utf16`, the bytes after a UTF-16 mark are decoded as UTF-16 code units of its order
// (any unit past ASCII becomes '\x80'); without, every mark is skipped and the bytes are read
// as they are.
std::string visible_text(std::string_view head, bool utf16) {
  Order order = Order::bytes;
  std::size_t at = 0;
  while (at < head.size()) {
    const std::string_view rest = head.substr(at);
    if (order == Order::bytes) {
      if (rest.starts_with("\xEF\xBB\xBF")) {
        at += 3;
      } else if (rest.starts_with("\xFF\xFE") || rest.starts_with("\xFE\xFF")) {
        if (utf16) order = rest[0] == '\xFF' ? Order::utf16le : Order::utf16be;
        at += 2;
      } else if (is_space(rest[0])) {
        at += 1;
      } else {
        return std::string(rest);
      }
      continue;
    }
    if (rest.size() < 2) return {};  // half a code unit
    const char16_t unit = unit_at(head, at, order);
    if (unit == 0xFFFE) {  // a mark of the other order
      order = order == Order::utf16le ? Order::utf16be : Order::utf16le;
    } else if (unit != 0xFEFF && !(unit < 0x80 && is_space(static_cast<char>(unit)))) {
      std::string text;
      for (; at + 1 < head.size(); at += 2) {
        const char16_t u = unit_at(head, at, order);
        text += u < 0x80 ? static_cast<char>(u) : '\x80';
      }
      return text;
    }
    at += 2;
  }
  return {};
}

// True when `markup` holds an element named `name`, with or without a namespace prefix.
bool holds_element(std::string_view markup, std::string_view name) {
  for (std::size_t at = markup.find(name); at != std::string_view::npos; at = markup.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    const bool opens = at > 0 && (markup[at - 1] == '<' || markup[at - 1] == ':');
    if (opens && (end == markup.size() || !is_name_char(markup[end]))) return true;
  }
  return false;
}

// A token of a header value as it may appear in a reason: printable, and not too long.
std::string printable(std::string_view token) {
  std::string out(token.substr(0, 32));
  for (char& c : out) {
    if (c < 0x21 || c > 0x7E) c = '?';
  }
  return out;
}

}  // namespace

std::optional<std::string> refusal_for_content_type(std::string_view content_type) {
  const std::string type = ascii_lowered(trimmed(content_type.substr(0, content_type.find(';'))));
  if (type == "application/dash+xml") return kDash;
  if (type == "application/vnd.ms-sstr+xml") return kSmooth;
  static constexpr std::array<std::string_view, 5> kPlaylists = {
      "application/vnd.apple.mpegurl", "application/mpegurl", "application/x-mpegurl", "audio/mpegurl",
      "audio/x-mpegurl"};
  for (const auto playlist : kPlaylists) {
    if (type == playlist) return kHls;
  }
  return std::nullopt;
}

std::optional<std::string> refusal_for_content_coding(std::string_view content_encoding) {
  // A list of codings, applied in order. Only these change the bytes; any other token (identity,
  // none, binary, utf-8, as servers send with stored objects) leaves them as they are.
  static constexpr std::array<std::string_view, 7> kChanging = {"gzip", "x-gzip", "deflate", "compress",
                                                                "x-compress", "br", "zstd"};
  // Items are separated by commas; an item's parameters (";q=0.5") and quotes are no part of its
  // coding, and words separated by blanks (a folded line joined with a blank) are codings each.
  for (std::string_view list = content_encoding; !list.empty();) {
    const std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    item = item.substr(0, item.find(';'));
    while (!item.empty()) {
      const auto blank = std::ranges::find_if(item, is_space);
      std::string_view word = item.substr(0, static_cast<std::size_t>(blank - item.begin()));
      item.remove_prefix(word.size() + (blank == item.end() ? 0 : 1));
      while (!word.empty() && (word.front() == '"' || word.front() == '\'')) word.remove_prefix(1);
      while (!word.empty() && (word.back() == '"' || word.back() == '\'')) word.remove_suffix(1);
      const std::string coding = ascii_lowered(word);
      if (std::ranges::find(kChanging, coding) == kChanging.end()) continue;
      return fmt::format(
          "Not a media file: the server sent it {}-encoded, which was not asked for and is not undone",
          printable(coding));
    }
  }
  return std::nullopt;
}

std::optional<std::string> refusal_for_head(std::string_view head) {
  head = head.substr(0, kMediaCheckBytes);
  if (head.empty() || is_large_media_data_box(head) || is_m2ts(head) || is_mpeg1_layer1_audio(head)) {
    return std::nullopt;
  }
  // Read as UTF-16 after a UTF-16 mark first (its reason names what UTF-16 markup holds), then as
  // bytes, so that a UTF-16 mark before UTF-8 text hides nothing.
  for (const bool utf16 : {true, false}) {
    const std::string text = visible_text(head, utf16);
    if (text.empty()) return kBlank;
    if (text.starts_with("#EXTM3U")) return kHls;
    if (!text.starts_with('<')) continue;
    if (holds_element(text, "MPD") || holds_element(text, "mpd")) return kDash;
    if (holds_element(text, "SmoothStreamingMedia")) return kSmooth;
    return kMarkup;
  }
  return std::nullopt;
}

}  // namespace rh::downloads
