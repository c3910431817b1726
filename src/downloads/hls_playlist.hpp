#pragma once
// Reading HLS playlists for a download: the variant of a master playlist with the highest
// bandwidth, the segment addresses of a media playlist, and the features a plain succession
// of segment bodies cannot carry (encryption, byte ranges, initialisation sections).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rh::downloads {

// The playlist's lines (split at line feeds; a carriage return before one is dropped).
std::vector<std::string_view> playlist_lines(std::string_view text);

// True when the text contains "#EXT-X-STREAM-INF".
bool is_master_playlist(std::string_view text);

// The address of the variant with the highest BANDWIDTH (a later one wins a tie; one without a
// readable bandwidth counts as 0), resolved against the playlist's address; none when no
// "#EXT-X-STREAM-INF" line is followed by an address line.
std::optional<std::string> choose_variant(std::string_view text, std::string_view playlist_url);

// Every line that is neither empty nor a "#" line, resolved against the playlist's address.
std::vector<std::string> segment_urls(std::string_view text, std::string_view playlist_url);

// Why the stream cannot be saved as the succession of its segment bodies, or none.
std::optional<std::string> unsupported_feature(std::string_view media_playlist);

// A playlist line as an address: http:// and https:// lines unchanged; anything else resolved
// against the playlist's address by the URL rules (a "/" line keeps the playlist's host and
// port); when that fails, "{address up to its last /}/{line}".
std::string resolve_playlist_line(std::string_view line, std::string_view playlist_url);

}  // namespace rh::downloads
