/*
 * Creates and checks the stream proxy's token: either the environment value, or 16 random bytes
 * from OpenSSL written as 32 lowercase hex digits.
 */
#include "playback/proxy_token.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <cstdlib>

#include "core/error.hpp"

namespace rh::playback {

std::string make_proxy_token() {
  if (const char* fixed = std::getenv("REELHARBOUR_PROXY_TOKEN"); fixed && *fixed) return fixed;
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw Error("Failed to generate the proxy token");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    // High nibble first, so byte 0x3a becomes "3a".
    token += kHex[b >> 4];
    token += kHex[b & 0x0F];
  }
  return token;
}

bool proxy_token_matches(std::string_view expected, std::string_view given) {
  // An empty expected token rejects every request, and a length mismatch returns before any byte
  // is compared.
  if (expected.empty() || expected.size() != given.size()) return false;
  return CRYPTO_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

}  // namespace rh::playback
