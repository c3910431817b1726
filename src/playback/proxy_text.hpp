#pragma once
// Text decoding for what the stream proxy reads from outside: query values and playlist bodies.
// Malformed sequences become U+FFFD, as the URL and Encoding standards do.

#include <string>
#include <string_view>

namespace rh::playback {

// The bytes as UTF-8, each maximal ill-formed subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The "charset" parameter of a content type ("text/plain; charset=\"x\"" gives x), or "".
std::string charset_of_content_type(std::string_view content_type);

// Decodes a body to UTF-8: a byte-order mark (UTF-8, UTF-16LE, UTF-16BE) decides first, then
// the charset label when it names an encoding this system knows, otherwise UTF-8.
std::string decode_body_text(std::string_view bytes, std::string_view charset_label);

}  // namespace rh::playback
