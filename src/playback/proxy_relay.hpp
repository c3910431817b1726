#pragma once
// The relay behind /proxy/stream: fetches one upstream resource with the headers carried in
// the proxy URL and answers with a rewritten playlist, a whole (possibly repaired) segment or
// body, or a large body streamed through. Failures are bare status codes (400, 500, 502).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/runtime.hpp"
#include "playback/proxy_query.hpp"
#include "playback/proxy_reply.hpp"
#include "playback/proxy_state.hpp"

namespace rh::playback {

// Bodies of other kinds whose declared length reaches this are streamed, not held.
inline constexpr std::uint64_t kStreamingThreshold = 36'700'160;  // 35 MiB
// The most a held body may take; past it the reply is 502.
inline constexpr std::uint64_t kMaxPlaylistBytes = 16ull * 1024 * 1024;
inline constexpr std::uint64_t kMaxBufferedBytes = 256ull * 1024 * 1024;
// The most a rewritten playlist may take (it is sent a piece at a time, never held whole); past
// it the reply is 502. Each reference grows by the proxy URL around it, so this is far more than
// any real playlist rewrites to.
inline constexpr std::uint64_t kMaxRewrittenPlaylistBytes = 128ull * 1024 * 1024;
// A rewritten playlist up to this long (any real one) is built once and sent whole; past it only
// its first bytes are held, and the rest is produced again a piece at a time as it is sent.
inline constexpr std::size_t kHeldRewriteBytes = 4 * 1024 * 1024;
// Upstream addresses whose serialisation is longer than this are refused with 400.
inline constexpr std::size_t kMaxUpstreamAddressBytes = 16 * 1024;

inline constexpr std::string_view kDefaultUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/124.0.0.0 Safari/537.36";

// `range` is the first "range" header of the incoming request, the only one passed on.
Task<ProxyReply> proxy_stream(const ProxyState& state, const ProxyStreamQuery& query,
                              std::optional<std::string> range);

// The headers of the upstream request, in order: the range, the default user agent unless the
// map names "User-Agent" or "user-agent", then every member with a valid name and value.
std::vector<std::pair<std::string, std::string>> upstream_headers(const HeaderMap& map,
                                                                  const std::optional<std::string>& range);

}  // namespace rh::playback
