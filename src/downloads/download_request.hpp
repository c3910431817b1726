#pragma once
// What starts a download: the request the front-end sends, the id it gets, the file name
// clean-up and the headers as they are stored in the row.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace rh::downloads {

using HeaderMap = std::map<std::string, std::string>;

struct DownloadRequest {
  std::optional<std::string> id;  // given when a stored download is started again
  std::string parent_id;          // the movie or series the download belongs to
  std::string url;                // file or HLS playlist
  std::string source_api;         // stored only
  std::string media_title;
  std::optional<std::string> episode_title;
  std::optional<std::int32_t> season_num;
  std::optional<std::int32_t> episode_num;
  std::string tv_type;
  std::optional<std::string> poster_url;  // stored only
  std::optional<HeaderMap> headers;       // what the source requires
  std::optional<std::string> custom_download_path;
};
RH_JSON_RECORD(DownloadRequest, id, parent_id, url, source_api, media_title, episode_title, season_num,
               episode_num, tv_type, poster_url, headers, custom_download_path)

// Addresses whose serialisation is longer than this are refused: servers do not take them, and
// a playlist would otherwise make every one of its segments carry a huge address.
inline constexpr std::size_t kMaxAddressBytes = 16 * 1024;

// The address as the HTTP client receives it: the URL standard's serialisation of `text`
// (spaces, quotes and non-ASCII bytes percent-encoded, the host in its ASCII form). Throws
// rh::Error saying what is wrong when the text is not an absolute URL or its serialisation is
// longer than kMaxAddressBytes.
std::string fetchable_address(std::string_view text);

// The nine characters " * / : < > ? \ | become "_", then white space (Unicode) is trimmed from
// both ends. Nothing else changes.
std::string sanitize_file_name(std::string_view text);

// The request's id when it has one (even an empty one), else
// "{sanitised parent_id}_s{season or 0}_e_{episode or 0}".
std::string download_id(const DownloadRequest& request);

// {"name":"value",...} without spaces, in the map's order; "{}" for an empty map.
std::string headers_to_json(const HeaderMap& headers);

// The stored headers back as a map; none when the text is not a JSON object of strings.
std::optional<HeaderMap> headers_from_json(std::string_view text);

}  // namespace rh::downloads
