/*
 * Implements the bridge's admission checks and the helpers that read request targets. BridgeAccess
 * compares Host and Origin with text built from the bound port, and compares tokens in constant
 * time. bridge_token picks the run's token, and the two parsers turn path segments and query
 * strings into decoded text.
 */
#include "shell/bridge_access.hpp"

#include <boost/url/parse.hpp>
#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "core/error.hpp"

namespace rh::shell {

bool BridgeAccess::host_allowed(std::string_view host) const {
  return host == fmt::format("127.0.0.1:{}", port_) || host == fmt::format("localhost:{}", port_);
}

bool BridgeAccess::origin_allowed(std::optional<std::string_view> origin) const {
  if (!origin) return true;
  return *origin == fmt::format("http://127.0.0.1:{}", port_) ||
         *origin == fmt::format("http://localhost:{}", port_);
}

bool BridgeAccess::token_matches(std::string_view given) const {
  // Lengths are checked first because CRYPTO_memcmp compares equal-length buffers; an empty token
  // refuses everything, so an empty header can never match.
  if (given.size() != token_.size() || token_.empty()) return false;
  return CRYPTO_memcmp(given.data(), token_.data(), token_.size()) == 0;
}

std::string bridge_token(const std::optional<std::string>& configured) {
  // An empty configured value counts as absent, and a random token is made instead.
  if (configured && !configured->empty()) return *configured;
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw Error("no random bytes for the bridge token");
  std::string token;
  // Each byte becomes two lowercase hex digits, so 16 bytes give 32 characters.
  for (unsigned char b : bytes) token += fmt::format("{:02x}", b);
  return token;
}

std::optional<std::string> decode_path_segment(std::string_view segment) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] != '%') {
      out += segment[i];
      continue;
    }
    // An escape needs two more characters, so a "%4" at the end, or a lone "%", gives nothing.
    if (i + 2 >= segment.size()) return std::nullopt;
    const int hi = hex(segment[i + 1]), lo = hex(segment[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For example "%41" gives hi 4 and lo 1, which is byte 65.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::optional<std::string> query_parameter(std::string_view target, std::string_view name) {
  auto url = boost::urls::parse_origin_form(target);
  if (!url) return std::nullopt;
  auto params = url->params();
  auto it = params.find(name);
  // A key without "=", as in "?token", counts as missing.
  if (it == params.end() || !(*it).has_value) return std::nullopt;
  return std::string((*it).value);
}

}  // namespace rh::shell
