#pragma once
// One playable stream link as the engine extracts it; the engine's /load_links reply is a JSON
// array of these. Every field is required.

#include <map>
#include <string>

#include "catalogue/catalogue_enums.hpp"
#include "core/json/json.hpp"

namespace rh::catalogue {

struct ExtractorLink {
  std::string source;   // the link's source name as the provider reports it
  std::string name;     // display name
  std::string url;      // the stream's address
  std::string referer;  // the referrer to present when fetching the stream
  Quality quality = Quality::Unknown;
  bool is_m3u8 = false;  // the address is an HLS playlist
  bool is_dash = false;  // the address is a DASH manifest
  std::map<std::string, std::string> headers;  // extra request headers; a repeated name keeps its last value
};
RH_JSON_RECORD(ExtractorLink, source, name, url, referer, quality, is_m3u8, is_dash, headers)

}  // namespace rh::catalogue
