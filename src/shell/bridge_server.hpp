#pragma once
// The headless bridge's HTTP server on 127.0.0.1: POST /invoke/{command} runs a command,
// GET /events streams events, and every other GET serves the embedded front-end.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <optional>
#include <string>

#include "core/runtime.hpp"
#include "shell/bridge_access.hpp"
#include "shell/bridge_events.hpp"
#include "shell/dispatch.hpp"
#include "shell/embedded_assets.hpp"

namespace rh::shell {

class BridgeServer {
 public:
  // `dispatch` is called on a runtime thread with each command call; it hands the call to the
  // main thread and the call's reply may come from any thread. `page_policy` is sent with the
  // page as its Content-Security-Policy header (none when empty).
  BridgeServer(Runtime& runtime, std::span<const EmbeddedAsset> assets,
               std::function<void(Invocation)> dispatch, std::string page_policy = {});
  ~BridgeServer();

  // Binds 127.0.0.1:{port} (0: a port chosen by the system, never `avoid_port`, the engine's)
  // and starts accepting. Returns the bound port. Throws rh::Error when the port cannot be
  // bound.
  std::uint16_t start(std::uint16_t port, std::string token, std::optional<std::uint16_t> avoid_port = std::nullopt);
  void stop();

  EventHub& events() noexcept;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace rh::shell
