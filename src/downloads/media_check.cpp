#include "downloads/media_check.hpp"

#include <array>

#include "core/ascii_case.hpp"

namespace rh::downloads {
namespace {

constexpr const char* kDash = "Not a media file: the address serves a DASH manifest, which cannot be downloaded";
constexpr const char* kHls = "Not a media file: the address serves an HLS playlist";
constexpr const char* kSmooth =
    "Not a media file: the address serves a Smooth Streaming manifest, which cannot be downloaded";
constexpr const char* kPage = "Not a media file: the address serves a web page";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool starts_with_ignoring_case(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(s[i]) != ascii_lower(prefix[i])) return false;
  }
  return true;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == ':';
}

// What a markup document is, from its beginning: the name of its root element (without a
// namespace prefix), or "html" for an HTML doctype. Empty when `s` is not markup or its root
// lies beyond the bytes given.
std::string root_element(std::string_view s) {
  for (;;) {
    s = trimmed(s);
    if (s.size() < 2 || s.front() != '<') return {};
    std::size_t end = std::string_view::npos;
    if (s.starts_with("<?")) {
      end = s.find("?>");  // the XML declaration, a processing instruction
      if (end != std::string_view::npos) end += 2;
    } else if (s.starts_with("<!--")) {
      end = s.find("-->");
      if (end != std::string_view::npos) end += 3;
    } else if (s[1] == '!') {
      if (starts_with_ignoring_case(s, "<!doctype")) {
        const std::string_view kind = trimmed(s.substr(9));
        if (starts_with_ignoring_case(kind, "html") && (kind.size() == 4 || !is_name_char(kind[4]))) return "html";
      }
      end = s.find('>');
      if (end != std::string_view::npos) end += 1;
    } else {
      std::size_t n = 1;
      while (n < s.size() && is_name_char(s[n])) ++n;
      std::string_view name = s.substr(1, n - 1);
      if (const auto colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
      return std::string(name);
    }
    if (end == std::string_view::npos) return {};
    s.remove_prefix(end);
  }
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

std::optional<std::string> refusal_for_head(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);  // a UTF-8 byte order mark
  while (!head.empty() && is_space(head.front())) head.remove_prefix(1);
  if (head.starts_with("#EXTM3U")) return kHls;
  const std::string root = root_element(head);
  if (root == "MPD" || root == "mpd") return kDash;
  if (root == "SmoothStreamingMedia") return kSmooth;
  if (ascii_lowered(root) == "html") return kPage;
  return std::nullopt;
}

}  // namespace rh::downloads
