#pragma once
// The three closed enumerations of catalogue data. Each variant is written as its own name;
// any text that names no other variant (empty, other letter case, blanks, the fallback's own
// name) reads as the fallback, so a provider's new kind or quality never breaks a reply.

#include "core/json/json.hpp"

namespace rh::catalogue {

// The kind of a title.
enum class TvType {
  Movie,
  TvSeries,
  Anime,
  AnimeMovie,
  AsianDrama,
  Cartoon,
  Documentary,
  LiveStream,
  Torrent,
  NSFW,
  Other,  // fallback
};
RH_JSON_ENUM(TvType, Other, Movie, TvSeries, Anime, AnimeMovie, AsianDrama, Cartoon,
             Documentary, LiveStream, Torrent, NSFW)

// Whether a listing item is subtitled or dubbed. Held as std::optional where it may be absent:
// absent (null) and None are different values.
enum class DubStatus {
  Subbed,
  Dubbed,
  Both,
  None,  // fallback
};
RH_JSON_ENUM(DubStatus, None, Subbed, Dubbed, Both)

// The resolution class of a stream link.
enum class Quality {
  Quality360p,
  Quality480p,
  Quality720p,
  Quality1080p,
  Quality4K,
  Auto,
  Unknown,  // fallback
};
RH_JSON_ENUM(Quality, Unknown, Quality360p, Quality480p, Quality720p, Quality1080p, Quality4K,
             Auto)

}  // namespace rh::catalogue
