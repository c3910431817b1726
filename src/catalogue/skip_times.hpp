#pragma once
// Skip times: the opening, ending and recap ranges of an anime episode, asked of the outside
// skip-times service by the anime's MAL id, the episode number and the episode's length.
//
//   GET {service}/v2/skip-times/21/1?types=op&types=ed&types=recap&episodeLength=1420
//
// The request is limited to 10 seconds and its body to 1 MiB, so a stalled or endless reply
// cannot hold the command or fill the memory.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http_client.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"

namespace rh::catalogue {

inline constexpr auto kSkipTimesTimeout = std::chrono::seconds(10);
inline constexpr std::size_t kSkipTimesBodyCap = std::size_t{1} << 20;

// The service's records, keys as it writes them.
struct AniSkipInterval {
  double startTime = 0;
  double endTime = 0;
};
RH_JSON_RECORD(AniSkipInterval, startTime, endTime)

struct AniSkipResult {
  std::string skipType;
  AniSkipInterval interval;
};
RH_JSON_RECORD(AniSkipResult, skipType, interval)

struct AniSkipResponse {
  bool found = false;
  std::optional<std::vector<AniSkipResult>> results;
};
RH_JSON_RECORD(AniSkipResponse, found, results)

// One range as the front-end reads it.
struct SkipTime {
  double start = 0;  // seconds
  double end = 0;    // seconds
  std::string skip_type;  // "op", "ed", "recap", ... as the service says
};
RH_JSON_RECORD(SkipTime, start, end, skip_type)

// The shortest decimal text that reads back as the value, without exponent, and without a
// fraction when the value is whole: 1420, 1420.5, 0.25.
std::string format_episode_length(double seconds);

// The request address for one episode.
std::string skip_times_url(std::string_view service_url, std::int64_t mal_id, std::int32_t episode,
                           double episode_length);

// The ranges of a decoded reply, in the service's order; none unless `found` with results.
std::vector<SkipTime> skip_times_of(const AniSkipResponse& reply);

// Asks the service. A status outside 2xx gives no ranges; a failed request, an unreadable or
// oversized body, or one that does not decode throws with the client's or reader's text.
Task<std::vector<SkipTime>> fetch_skip_times(http::Client& client, std::string service_url,
                                             std::int64_t mal_id, std::int32_t episode,
                                             double episode_length,
                                             std::chrono::milliseconds timeout = kSkipTimesTimeout);

}  // namespace rh::catalogue
