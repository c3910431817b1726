/*
 * Fetches an episode's skip ranges from the skip-times service. fetch_skip_times builds the
 * address with skip_times_url, which writes the length through format_episode_length. It returns
 * no ranges for a status outside 2xx; otherwise it reads the body chunk by chunk under
 * kSkipTimesBodyCap, decodes it, and converts it with skip_times_of.
 */
#include "catalogue/skip_times.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <utility>

namespace rh::catalogue {

std::string format_episode_length(double seconds) {
  // Fixed notation with the shortest precision that reads back exactly (at most 1079 chars).
  std::array<char, 1100> buffer{};
  // Fixed format with no precision given writes the shortest text that reads back exactly: 1420.0
  // gives "1420" and 0.25 gives "0.25".
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds,
                                       std::chars_format::fixed);
  if (ec != std::errc()) return fmt::format("{}", seconds);  // not reached for finite values
  return std::string(buffer.data(), end);
}

std::string skip_times_url(std::string_view service_url, std::int64_t mal_id, std::int32_t episode,
                           double episode_length) {
  return fmt::format("{}/v2/skip-times/{}/{}?types=op&types=ed&types=recap&episodeLength={}", service_url,
                     mal_id, episode, format_episode_length(episode_length));
}

std::vector<SkipTime> skip_times_of(const AniSkipResponse& reply) {
  std::vector<SkipTime> out;
  // A reply with found false, or without results, gives no ranges.
  if (!reply.found || !reply.results) return out;
  for (const auto& r : *reply.results) out.push_back(SkipTime{r.interval.startTime, r.interval.endTime, r.skipType});
  return out;
}

Task<std::vector<SkipTime>> fetch_skip_times(http::Client& client, std::string service_url,
                                             std::int64_t mal_id, std::int32_t episode,
                                             double episode_length, std::chrono::milliseconds timeout) {
  http::Request request(skip_times_url(service_url, mal_id, episode, episode_length));
  request.timeout = timeout;
  auto body = co_await client.stream(std::move(request));
  const int status = body->head().status;
  // The body of a reply outside 2xx is not read.
  if (status < 200 || status > 299) co_return std::vector<SkipTime>{};
  std::string text;
  while (auto chunk = co_await body->read()) {
    // The size is checked before appending, so the text never grows past the cap; a chunk that
    // would cross it throws.
    if (text.size() + chunk->size() > kSkipTimesBodyCap)
      throw Error(fmt::format("response body exceeds {} bytes", kSkipTimesBodyCap));
    text += *chunk;
  }
  co_return skip_times_of(json::parse<AniSkipResponse>(text));
}

}  // namespace rh::catalogue
