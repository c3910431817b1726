#pragma once
// Tells a reply that describes a stream (a DASH manifest, an HLS playlist, a Smooth Streaming
// manifest) or a web page apart from a media file, so that a direct download never saves one
// under a media file's name. It judges what the origin sends: the content type when that names
// a manifest or playlist, and the first bytes of the body whatever the type and the address
// say. Anything it does not recognise as such passes: every media container still downloads.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rh::downloads {

// How many leading bytes of a body the check looks at (fewer when the body is shorter).
inline constexpr std::size_t kMediaCheckBytes = 4096;

// Why a reply of this content type cannot be saved as a media file, or none.
std::optional<std::string> refusal_for_content_type(std::string_view content_type);

// Why a body beginning with `head` cannot be saved as a media file, or none.
std::optional<std::string> refusal_for_head(std::string_view head);

}  // namespace rh::downloads
