/*
 * Finds and replaces reply headers by exact name, case included, so callers must use the
 * lower-case names the reply keeps.
 */
#include "playback/proxy_reply.hpp"

namespace rh::playback {

void ProxyReply::set_header(std::string_view name, std::string value) {
  for (auto& [n, v] : headers) {
    if (n == name) {
      v = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::string(name), std::move(value));
}

const std::string* ProxyReply::find_header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (n == name) return &v;
  }
  return nullptr;
}

}  // namespace rh::playback
