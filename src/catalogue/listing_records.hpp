#pragma once
// Listing records: one title as a list shows it (a search hit, a shelf item, a recommendation)
// and one named shelf of them. Read from the engine's /search and /main_page replies and
// written back to the front-end with every key in field order, absent optionals as null.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_enums.hpp"
#include "core/json/json.hpp"

namespace rh::catalogue {

struct SearchResponse {
  std::string name;
  std::string url;       // the provider's own id of the title, passed back to title loading
  std::string api_name;  // the provider the item came from
  TvType tv_type = TvType::Other;
  std::optional<std::string> poster_url;
  std::optional<std::int32_t> year;
  std::optional<double> score;
  std::optional<DubStatus> dub_status;  // absent differs from DubStatus::None
  std::optional<std::int32_t> latest_episode;
  std::optional<std::string> quality;  // free text as the provider gives it ("HD", "CAM", ...)
  std::optional<std::int32_t> season;
  std::optional<std::int32_t> episode;
};
RH_JSON_RECORD(SearchResponse, name, url, api_name, tv_type, poster_url, year, score, dub_status,
               latest_episode, quality, season, episode)

// One named shelf of a provider's main page.
struct HomePageList {
  std::string name;
  std::vector<SearchResponse> list;  // in the order received
  bool is_horizontal = false;
};
RH_JSON_RECORD(HomePageList, name, list, is_horizontal)

}  // namespace rh::catalogue
