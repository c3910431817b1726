#pragma once
// Who may talk to the headless bridge: requests must name the bridge itself as Host (and as
// Origin when they carry one), and command calls and event streams must carry the run's token.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rh::shell {

class BridgeAccess {
 public:
  BridgeAccess(std::string token, std::uint16_t port) : token_(std::move(token)), port_(port) {}

  const std::string& token() const noexcept { return token_; }
  std::uint16_t port() const noexcept { return port_; }

  // Host must be "127.0.0.1:{port}" or "localhost:{port}".
  bool host_allowed(std::string_view host) const;
  // An absent Origin is allowed; a present one must be the bridge's own http origin.
  bool origin_allowed(std::optional<std::string_view> origin) const;
  // Constant-time comparison with the token.
  bool token_matches(std::string_view given) const;

 private:
  std::string token_;
  std::uint16_t port_;
};

// The token of this run: REELHARBOUR_BRIDGE_TOKEN when given, else 32 random hex digits.
std::string bridge_token(const std::optional<std::string>& configured);

// A percent-encoded path segment, decoded; nothing when an escape is malformed.
std::optional<std::string> decode_path_segment(std::string_view segment);

// The value of one query parameter of a request target ("/events?token=abc"), decoded.
std::optional<std::string> query_parameter(std::string_view target, std::string_view name);

}  // namespace rh::shell
