/*
 * Case-insensitive lookups over the ordered Headers vector, and a strict Content-Length parser
 * built on them.
 */
#include "core/http_types.hpp"

#include <boost/beast/core/string.hpp>

#include <charconv>

namespace rh::http {

std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (boost::beast::iequals(h.name, name)) return h.value;
  }
  return std::nullopt;
}

std::optional<std::string> find_header_list(const Headers& headers, std::string_view name) {
  std::optional<std::string> joined;
  for (const auto& h : headers) {
    if (!boost::beast::iequals(h.name, name)) continue;
    // Example: Cache-Control lines "no-cache" and "max-age=0" join as "no-cache, max-age=0".
    if (joined) {
      *joined += ", ";
      *joined += h.value;
    } else {
      joined = h.value;
    }
  }
  return joined;
}

std::optional<std::uint64_t> content_length(const Response& head) {
  // Only the first Content-Length header counts.
  const auto text = head.header("content-length");
  if (!text) return std::nullopt;
  std::string_view s = *text;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // Whole text only: " 12 " gives 12, while "12abc", "-1", an empty value or a value overflowing
  // 64 bits gives none.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

}  // namespace rh::http
