#include "core/json/key_hash.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace rh::json {
namespace {

struct MacDeleter {
  void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
  void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};
using MacContext = std::unique_ptr<EVP_MAC_CTX, MacDeleter>;

// Only a broken OpenSSL gets here; reading fails rather than fall back to an unkeyed hash.
[[noreturn]] void unavailable() { throw std::runtime_error("OpenSSL's SipHash is not available"); }

// The process's key, loaded into a context that each thread copies: a SipHash context is
// re-initialised for every key, so threads cannot share one.
const EVP_MAC_CTX& process_context() {
  static const MacContext context = [] {
    const std::unique_ptr<EVP_MAC, MacDeleter> mac(EVP_MAC_fetch(nullptr, "SIPHASH", nullptr));
    if (!mac) unavailable();
    MacContext made(EVP_MAC_CTX_new(mac.get()));
    std::array<unsigned char, 16> key{};
    if (!made || RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) unavailable();
    std::size_t size = 8;
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
                                 OSSL_PARAM_construct_end()};
    if (EVP_MAC_init(made.get(), key.data(), key.size(), params) != 1) unavailable();
    return made;
  }();
  return *context;
}

EVP_MAC_CTX* thread_context() {
  thread_local const MacContext context(EVP_MAC_CTX_dup(&process_context()));
  if (!context) unavailable();
  return context.get();
}

}  // namespace

std::uint64_t key_hash(std::string_view key) {
  EVP_MAC_CTX* ctx = thread_context();
  std::array<unsigned char, 8> out{};
  std::size_t length = 0;
  if (EVP_MAC_init(ctx, nullptr, 0, nullptr) != 1 ||
      EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(key.data()), key.size()) != 1 ||
      EVP_MAC_final(ctx, out.data(), &length, out.size()) != 1 || length != out.size()) {
    unavailable();
  }
  std::uint64_t hash = 0;
  std::memcpy(&hash, out.data(), out.size());
  return hash;
}

}  // namespace rh::json
