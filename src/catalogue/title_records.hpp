#pragma once
// Title detail records: everything a provider tells about one title, as the engine's /load
// reply gives it and as the front-end receives it. Same reading and writing rules as the
// listing records at every level.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_enums.hpp"
#include "catalogue/listing_records.hpp"
#include "core/json/json.hpp"

namespace rh::catalogue {

struct Actor {
  std::string name;
  std::optional<std::string> role;
  std::optional<std::string> image;
};
RH_JSON_RECORD(Actor, name, role, image)

struct Episode {
  std::optional<std::string> name;
  std::optional<std::int32_t> season;
  std::int32_t episode = 0;
  std::string data;  // opaque; sent back to the engine to extract the stream links
  std::optional<std::string> poster_url;
  std::optional<double> rating;
  std::optional<std::string> description;
  std::optional<std::string> release_date;  // free text as the provider gives it
  std::optional<std::string> dub_status;    // free text, not the DubStatus enumeration
};
RH_JSON_RECORD(Episode, name, season, episode, data, poster_url, rating, description, release_date,
               dub_status)

struct SeasonData {
  std::int32_t season = 0;
  std::optional<std::string> name;
  std::optional<std::int32_t> display_season;
};
RH_JSON_RECORD(SeasonData, season, name, display_season)

struct NextAiring {
  std::int32_t episode = 0;
  std::int64_t unix_time = 0;  // passed through as the provider gives it
  std::optional<std::int32_t> season;
};
RH_JSON_RECORD(NextAiring, episode, unix_time, season)

struct LoadResponse {
  std::string name;
  std::string url;
  std::string api_name;
  TvType tv_type = TvType::Other;
  std::optional<std::string> poster_url;
  std::optional<std::string> background_poster_url;
  std::optional<std::string> plot;
  std::optional<std::int32_t> year;
  std::optional<std::int32_t> duration_minutes;
  std::vector<std::string> tags;
  std::vector<Actor> cast;
  std::vector<Episode> episodes;
  std::vector<SearchResponse> recommendations;
  std::vector<std::string> trailers;
  std::map<std::string, std::string> sync_ids;  // passed through; a repeated key keeps its last value
  std::optional<double> score;
  std::optional<std::string> content_rating;
  std::optional<bool> coming_soon;  // true, false or absent
  std::optional<std::vector<SeasonData>> season_names;  // absent differs from empty
  std::optional<NextAiring> next_airing;
  std::optional<std::string> show_status;
  std::optional<std::vector<std::string>> synonyms;  // absent differs from empty
  std::optional<std::string> eng_name;
  std::optional<std::string> jap_name;
};
RH_JSON_RECORD(LoadResponse, name, url, api_name, tv_type, poster_url, background_poster_url, plot,
               year, duration_minutes, tags, cast, episodes, recommendations, trailers, sync_ids,
               score, content_rating, coming_soon, season_names, next_airing, show_status, synonyms,
               eng_name, jap_name)

}  // namespace rh::catalogue
