/*
 * Prepares a download request for use. It cleans a title into a file name, trimming Unicode white
 * space by decoding UTF-8 as it goes. It derives the download id, converts the headers to and from
 * their stored JSON text, and checks an address in its serialised form.
 */
#include "downloads/download_request.hpp"

#include <fmt/format.h>

#include "core/error.hpp"
#include "core/url.hpp"

namespace rh::downloads {
namespace {

// Code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the UTF-8 sequence at `i`; its length goes to `len`. A malformed byte reads as
// itself with length 1 (it is never white space).
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  len = 1;
  if (b0 < 0x80) return b0;
  // The lead byte gives the sequence length. A stray continuation byte (0x80 to 0xBF), or a
  // sequence cut off by the end, reads as 0xFFFD with length 1, which is not white space.
  const std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
  if (n == 1 || i + n > s.size()) return 0xFFFD;
  // 0x7F >> n keeps the lead byte's payload bits: 5 bits for n 2, 4 for n 3 and 3 for n 4.
  char32_t c = b0 & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (b & 0x3F);
  }
  len = n;
  return c;
}

std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t len = 0;
    if (!is_white_space(decode_at(s, begin, len))) break;
    begin += len;
  }
  // From the end: find the last code point that is not white space.
  std::size_t end = begin;
  for (std::size_t i = begin; i < s.size();) {
    std::size_t len = 0;
    const bool space = is_white_space(decode_at(s, i, len));
    i += len;
    if (!space) end = i;
  }
  return s.substr(begin, end - begin);
}

}  // namespace

std::string sanitize_file_name(std::string_view text) {
  std::string out(text);
  // Works byte by byte. UTF-8 multibyte sequences only hold bytes of 0x80 and above, so they never
  // match an ASCII case.
  for (char& c : out) {
    switch (c) {
      case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        c = '_';
        break;
      default:
        break;
    }
  }
  return std::string(trim_white_space(out));
}

std::string download_id(const DownloadRequest& request) {
  if (request.id) return *request.id;
  // For example, parent "tt1", season 2 and no episode give "tt1_s2_e_0".
  return fmt::format("{}_s{}_e_{}", sanitize_file_name(request.parent_id), request.season_num.value_or(0),
                     request.episode_num.value_or(0));
}

std::string headers_to_json(const HeaderMap& headers) {
  json::Value object = json::Value::object();
  for (const auto& [name, value] : headers) object[name] = value;
  return json::dump(object);
}

std::optional<HeaderMap> headers_from_json(std::string_view text) {
  try {
    const json::Value v = json::parse_loose(text);
    if (!v.is_object()) return std::nullopt;
    HeaderMap out;
    for (auto it = v.begin(); it != v.end(); ++it) {
      // One value that is not a string rejects the whole object rather than just that entry.
      if (!it->is_string()) return std::nullopt;
      out[it.key()] = it->get<std::string>();
    }
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string fetchable_address(std::string_view text) {
  std::string address = url::parse(text).str();
  // The limit is checked after serialisation, because percent-encoding makes each encoded byte
  // three characters long.
  if (address.size() > kMaxAddressBytes) {
    throw Error(fmt::format("the address is longer than {} bytes", kMaxAddressBytes));
  }
  return address;
}

}  // namespace rh::downloads
