#pragma once
// Where the catalogue's outside services are. Each address (and the metadata service's key)
// can be replaced by an environment variable, for tests and for people who run their own;
// unset or empty, the built-in value holds. Trailing "/" of an address are dropped, since the
// paths appended to it start with one.

#include <string>
#include <string_view>

#include "platform/environment.hpp"

namespace rh::catalogue {

inline constexpr std::string_view kAnimeDekhoUrlVariable = "REELHARBOUR_ANIME_DEKHO_URL";
inline constexpr std::string_view kMetadataUrlVariable = "REELHARBOUR_METADATA_URL";
inline constexpr std::string_view kMetadataKeyVariable = "REELHARBOUR_METADATA_KEY";
inline constexpr std::string_view kSkipTimesUrlVariable = "REELHARBOUR_SKIP_TIMES_URL";
inline constexpr std::string_view kSubtitlesUrlVariable = "REELHARBOUR_SUBTITLES_URL";

inline constexpr std::string_view kDefaultAnimeDekhoUrl = "https://animedekho.com";
inline constexpr std::string_view kDefaultMetadataUrl = "https://api.themoviedb.org";
// The account key of the metadata search service: 32 hexadecimal digits.
inline constexpr std::string_view kDefaultMetadataKey = "00000000000000000000000000000000";
inline constexpr std::string_view kDefaultSkipTimesUrl = "https://api.aniskip.com";
inline constexpr std::string_view kDefaultSubtitlesUrl = "https://api.opensubtitles.com";

struct OutsideServices {
  std::string anime_dekho_url;  // the site whose category pages the built-in provider reads
  std::string metadata_url;     // movie-metadata search (title suggestions)
  std::string metadata_key;     // its API key; never logged
  std::string skip_times_url;   // opening/ending skip times
  std::string subtitles_url;    // subtitle search (its query address is formed, not sent)

  static OutsideServices from_environment(const platform::Environment& env);
};

}  // namespace rh::catalogue
