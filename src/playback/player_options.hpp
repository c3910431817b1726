#pragma once
// The player's fixed option lists, as libmpv 0.35 accepts them.

#include <string_view>
#include <vector>

namespace rh::playback {

struct PlayerOption {
  std::string_view name;
  std::string_view value;
};

// Where the picture goes: into the window's video surface through libmpv's render API, or
// nowhere (headless: no window, so no picture and no sound).
enum class VideoOutput { Window, None };

// The options set on a new player before it is initialised, in order. Rows of the option
// table that libmpv 0.35 does not have are left out or mapped: "background-color" is
// "background" there; the Direct3D options and "target-colorspace-hint-mode",
// "demuxer-hysteresis-secs" and "target-colorspace-hint=auto" do not exist and are left out;
// "profile=fast" is written out as the options that profile stands for; "vo" is the render
// API's "libmpv" (or "null" without a window), and in the window "force-window" is set once
// the render context exists. "demuxer-lavf-o=extension_picky=0" lets the
// HLS demuxer open segment addresses without a media file extension (every proxy address
// ends in its query). "audio-fallback-to-null=yes" is added after "audio-client-name", so that a
// machine without a sound device plays video silently and reaches a plain end of file.
std::vector<PlayerOption> creation_options(VideoOutput output, bool unified_memory);

// The render profile option sets: fast (written out for 0.35) and high quality.
const std::vector<PlayerOption>& fast_profile_options();
const std::vector<PlayerOption>& high_quality_profile_options();

}  // namespace rh::playback
