/*
 * Builds the subtitle query address and the fixed pair of sample tracks. Only the query is
 * percent-encoded; service_url and lang go into the address as given.
 */
#include "catalogue/subtitle_search.hpp"

#include <fmt/format.h>

#include "core/url.hpp"

namespace rh::catalogue {

std::string subtitle_query_url(std::string_view service_url, std::string_view query, std::string_view lang) {
  return fmt::format("{}/api/subtitles?query={}&language={}", service_url, url::encode_query_value(query), lang);
}

std::vector<SubtitleTrack> sample_subtitle_tracks() {
  const std::string url(kSampleSubtitleUrl);
  return {
      SubtitleTrack{url, "English [Auto-matched]", "en-US", SubtitleOrigin::ExternalUrl, SubtitleFormat::Vtt},
      SubtitleTrack{url, "Spanish", "es-ES", SubtitleOrigin::ExternalUrl, SubtitleFormat::Vtt},
  };
}

}  // namespace rh::catalogue
