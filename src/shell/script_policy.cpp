/*
 * Builds the script-src directive: 'self', then each given hash after a single space.
 */
#include "shell/script_policy.hpp"

namespace rh::shell {

std::string script_policy(std::span<const std::string_view> hashes) {
  std::string policy = "script-src 'self'";
  for (std::string_view hash : hashes) {
    policy += ' ';
    policy += hash;
  }
  return policy;
}

}  // namespace rh::shell
