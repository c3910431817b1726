#pragma once
// Subtitle tracks for a title. No subtitle service is asked: every search answers the same two
// sample tracks, both pointing at one public English WebVTT file.

#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace rh::catalogue {

enum class SubtitleOrigin { Embedded, ExternalUrl, DownloadedFile };
RH_JSON_ENUM(SubtitleOrigin, Embedded, ExternalUrl, DownloadedFile)

enum class SubtitleFormat { Vtt, Srt, Ass, Unknown };
RH_JSON_ENUM(SubtitleFormat, Unknown, Vtt, Srt, Ass)

struct SubtitleTrack {
  std::string url;
  std::string language;  // display label
  std::string ietf_tag;
  SubtitleOrigin origin = SubtitleOrigin::ExternalUrl;
  SubtitleFormat format = SubtitleFormat::Unknown;
};
RH_JSON_RECORD(SubtitleTrack, url, language, ietf_tag, origin, format)

// The sample English WebVTT file both tracks point at.
inline constexpr std::string_view kSampleSubtitleUrl =
    "https://raw.githubusercontent.com/mdn/learning-area/main/html/multimedia-and-embedding/"
    "video-and-audio-content/subtitles_en.vtt";

// The query address a subtitle search service would be asked with (formed, never sent):
// "{service}/api/subtitles?query={query, percent-encoded}&language={lang}".
std::string subtitle_query_url(std::string_view service_url, std::string_view query, std::string_view lang);

// The answer to every search: "English [Auto-matched]" (en-US) and "Spanish" (es-ES).
std::vector<SubtitleTrack> sample_subtitle_tracks();

}  // namespace rh::catalogue
