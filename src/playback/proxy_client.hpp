#pragma once
// The relay's view of an upstream fetch: the proxy's client (certificate failures accepted,
// no user agent or time-outs of its own, http and https only, redirects included) and one
// response whose body is read piece by piece.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/runtime.hpp"

namespace rh::http {
class Client;
}

namespace rh::playback {

struct UpstreamRequest {
  std::string url;
  // Sent exactly as given, in this order; a name may repeat.
  std::vector<std::pair<std::string, std::string>> headers;
};

class UpstreamResponse {
 public:
  virtual ~UpstreamResponse() = default;
  virtual unsigned status() const = 0;
  // The first value of a header (name compared without regard to case).
  virtual std::optional<std::string> header(std::string_view name) const = 0;
  // The next piece of the body; an empty view at its end. Throws when the transfer fails.
  // The view stays valid until the next call.
  virtual Task<std::string_view> next_chunk() = 0;
};

std::shared_ptr<rh::http::Client> make_proxy_client(Runtime& runtime);

// Sends the request and waits for the response head. Throws when no response arrives (no
// connection, a TLS failure, too many redirects, a scheme other than http or https).
Task<std::unique_ptr<UpstreamResponse>> open_upstream(rh::http::Client& client, UpstreamRequest request);

}  // namespace rh::playback
