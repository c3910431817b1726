#pragma once
// The stream proxy's shared state: read-only once the proxy has started, so requests use it
// from any worker thread without a lock.

#include <cstdint>
#include <memory>
#include <string>

namespace rh::http {
class Client;
}

namespace rh::playback {

struct ProxyState {
  // The one upstream client (one connection pool) through which every relayed resource is
  // fetched; accepts server certificates that fail validation.
  std::shared_ptr<rh::http::Client> client;
  // The listening port on 127.0.0.1, chosen by the system at start; never 0 afterwards.
  std::uint16_t port = 0;
  // The per-process secret that the stream route requires in its "token" query parameter.
  std::string token;
};

}  // namespace rh::playback
