#pragma once
// Rewriting of an HLS playlist so that every resource it names is fetched through the proxy.
// A scanner, not a regular expression library: lines can be very long and come from outside.

#include <functional>
#include <string>
#include <string_view>

namespace rh::playback {

// The attribute marker of a tag line whose quoted value is a URI.
inline constexpr std::string_view kUriMarker = "URI=\"";

// Appends to `out` the address that replaces one reference of the playlist.
using AppendLink = std::function<void(std::string& out, std::string_view reference)>;

// Line by line (split at line feeds; each line trimmed of Unicode white space):
//   an empty line stays empty;
//   a tag line ("#...") has every URI="value" (value not empty) replaced by URI="{link}";
//   any other tag line is copied;
//   any other line is a reference and becomes {link}.
// Every output line ends with a line feed.
std::string rewrite_playlist(std::string_view text, const AppendLink& append_link);


}  // namespace rh::playback
