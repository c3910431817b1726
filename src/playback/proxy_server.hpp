#pragma once
// The stream proxy: a small HTTP/1.1 server on 127.0.0.1 through which the player fetches HLS
// playlists and segments with the headers a source requires.
//   GET|HEAD /proxy/stream?url=...&headers=...&token=...   the relay (token required)
//   GET|HEAD /health                                       "OK"
//   OPTIONS  any path                                      the cross-origin preflight
// Every reply carries "access-control-allow-origin: *" and the "vary" list of the
// cross-origin layer.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/runtime.hpp"
#include "playback/proxy_state.hpp"

namespace rh::playback {

struct StreamProxyOptions {
  std::string token;  // the stream route's secret; make_proxy_token() when empty
  // A port the proxy must not take (the engine's): when the system hands it out, the proxy
  // binds again.
  std::optional<std::uint16_t> avoid_port;
};

// Binds 127.0.0.1:0 (never the avoided port), builds the upstream client, starts serving on the runtime and prints
// "[Proxy] High-performance M3U8 proxy active on 127.0.0.1:{port}". Throws when the listener
// cannot be bound or the client cannot be built.
std::shared_ptr<ProxyState> start_stream_proxy(Runtime& runtime, StreamProxyOptions options = {});

// The address player_load hands to the player for an HLS link: the proxy URL of `source_url`
// with the headers text (compact JSON of the link's headers, "{}" for none) and the token.
std::string proxied_player_url(const ProxyState& proxy, std::string_view source_url,
                               std::string_view headers_text);

}  // namespace rh::playback
