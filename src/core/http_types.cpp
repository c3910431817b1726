#include "core/http_types.hpp"

#include <boost/beast/core/string.hpp>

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
    if (joined) {
      *joined += ", ";
      *joined += h.value;
    } else {
      joined = h.value;
    }
  }
  return joined;
}

}  // namespace rh::http
