#pragma once
// Keeps a direct download from saving what is not a media file under a media file's name: a
// stream's description (a DASH or Smooth Streaming manifest, an HLS playlist), a web page or
// any other markup, or a body in a content coding. What is checked, exactly:
//
// - The content type (refusal_for_content_type): a DASH manifest's, a Smooth Streaming
//   manifest's or an HLS playlist's type is refused, whatever the body holds.
// - The content coding (refusal_for_content_coding): a Content-Encoding that changes the bytes
//   (gzip, x-gzip, deflate, compress, x-compress, br, zstd) is refused, wherever it stands in
//   the list and on whichever of the reply's Content-Encoding lines. Each coding is compared
//   without its parameters, quotes and case ("gzip;q=1.0", "\"GZIP\"" and "br ; q=0.5" are
//   codings), and words separated by blanks are codings each (a folded line joined with a
//   blank, "identity gzip"). The download asks for no coding and undoes none, so such bytes are
//   never the file. Any other token (identity, none, or one that means nothing, such as binary
//   or utf-8) leaves the bytes as they are.
// - The first kMediaCheckBytes bytes of the body, or the whole body when it is shorter
//   (refusal_for_head): exactly those, however the body arrives, so that the same body always
//   gets the same reason. Byte order marks (UTF-8 EF BB BF, UTF-16 FF FE and FE FF) and ASCII
//   blank space (space, tab, CR, LF, FF, VT) are skipped in any order and number. The bytes
//   are read twice: once as UTF-16 code units of the mark's order after a UTF-16 mark, then as
//   bytes with every mark skipped (a UTF-16 mark before UTF-8 text); a body refused in either
//   reading is refused, with the first reading's reason when both refuse. A body whose next
//   character is "<" (markup of any kind: a page, XML, a manifest, a tag, a comment, a doctype,
//   a processing instruction) or whose next characters are "#EXTM3U" is refused, and so is a
//   body of marks and blanks alone. The reason names a DASH manifest when the bytes looked at
//   hold an MPD element, a Smooth Streaming manifest for a SmoothStreamingMedia element, an
//   HLS playlist for "#EXTM3U", and otherwise a web page or other markup. An empty body passes.
//
// No media container starts with markup, a playlist or blank space: their first bytes are a
// fixed signature (MPEG-TS 47, Matroska and WebM 1A 45 DF A3, "FLV", "RIFF", "OggS", "ID3",
// MPEG audio and ADTS FF Fx, "fLaC", MPEG program and elementary streams 00 00 01, ASF 30 26 B2
// 75). Three may look like marks, blanks or "<" to the reading above, and are known by their
// layout instead, passing whatever their first bytes are: an MP4 or QuickTime file starts with
// its first box's size and an M2TS stream with its first packet's arrival time, either of which
// may begin with the bytes of "<" or a blank; their sign is a first box named "mdat" in bytes 4
// to 7 (only the media data is large enough at a file's start, 150 MB or more; any other first
// box's size begins with 00), or the transport sync byte 47 at byte 4 and every 192 bytes after
// (four packets at least). MPEG-1 Layer I audio with CRC starts every frame with FF FE, the
// UTF-16 mark, and its first header may go on with a blank and "<" (FF FE 20 3C); its sign is a
// valid frame header at the start of every frame in the bytes looked at, two frames at least,
// each where the one before ends (text after a mark does not hold such a header at the place of
// every frame).
//
// The download holds the body's first bytes back until they are judged; when the connection
// breaks before that, they are dropped and the body is asked for again from its start.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rh::downloads {

// How many leading bytes of a body the check looks at (fewer when the body is shorter).
inline constexpr std::size_t kMediaCheckBytes = 4096;

// Why a reply of this content type cannot be saved as a media file, or none.
std::optional<std::string> refusal_for_content_type(std::string_view content_type);

// Why a reply with this Content-Encoding value (empty when it has none) cannot be saved, or none.
std::optional<std::string> refusal_for_content_coding(std::string_view content_encoding);

// Why a body beginning with `head` (all of it when shorter than kMediaCheckBytes) cannot be
// saved as a media file, or none. Only the first kMediaCheckBytes bytes of `head` are looked at,
// so the answer is the same however much of the body `head` holds beyond them.
std::optional<std::string> refusal_for_head(std::string_view head);

}  // namespace rh::downloads
