#include "playback/player_options.hpp"

namespace rh::playback {

namespace {

// What mpv's built-in "fast" profile (newer than 0.35) sets.
constexpr PlayerOption kFastProfile[] = {
    {"scale", "bilinear"},         {"dscale", "bilinear"},          {"dither", "no"},
    {"correct-downscaling", "no"}, {"linear-downscaling", "no"},    {"sigmoid-upscaling", "no"},
    {"hdr-compute-peak", "no"},    {"allow-delayed-peak-detect", "yes"},
};

}  // namespace

const std::vector<PlayerOption>& fast_profile_options() {
  static const std::vector<PlayerOption> options = [] {
    std::vector<PlayerOption> v(std::begin(kFastProfile), std::end(kFastProfile));
    v.push_back({"deband", "no"});
    return v;
  }();
  return options;
}

const std::vector<PlayerOption>& high_quality_profile_options() {
  static const std::vector<PlayerOption> options = {
      {"deband", "yes"}, {"scale", "spline36"}, {"cscale", "spline36"}};
  return options;
}

std::vector<PlayerOption> creation_options(VideoOutput output, bool unified_memory) {
  std::vector<PlayerOption> o = {
      {"title", "Reelharbour Desktop"},
      {"audio-client-name", "Reelharbour"},
      // Where no audio device opens (none present, or the chosen one gone), the video plays on
      // without sound: libmpv otherwise marks every file's natural end as a failure.
      {"audio-fallback-to-null", "yes"},
      {"terminal", "yes"},
      {"idle", "yes"},
  };
  // With the render API the output can only open once its render context exists, which needs
  // an initialised player: the window's player asks for it after that (create_player).
  if (output == VideoOutput::None) o.push_back({"force-window", "yes"});
  const std::vector<PlayerOption> look = {
      {"background", "#000000"},
      {"alpha", "no"},
      {"keepaspect", "yes"},
      {"vo", output == VideoOutput::Window ? "libmpv" : "null"},
  };
  o.insert(o.end(), look.begin(), look.end());
  if (output == VideoOutput::None) o.push_back({"ao", "null"});
  o.push_back({"tone-mapping", "bt.2390"});
  o.push_back({"dither-depth", "auto"});
  if (unified_memory) {
    o.insert(o.end(), std::begin(kFastProfile), std::end(kFastProfile));
  } else {
    o.insert(o.end(), high_quality_profile_options().begin(), high_quality_profile_options().end());
  }
  const std::vector<PlayerOption> rest = {
      {"hwdec", "auto"},
      // A connection that drops in the middle of a file is opened again (after 0, 1, 3, 7 and
      // 15 s). Opening a file is tried once: a host whose name does not resolve, a refused
      // connection or an error status from the origin (or from the stream proxy, which answers
      // 502 when it cannot reach the source) ends the load with an error at once, so that the
      // next source loads; retried, each such source held the player for some 26 s.
      {"stream-lavf-o", "reconnect=1,reconnect_streamed=1,reconnect_delay_max=15"},
      {"demuxer-lavf-o", "extension_picky=0"},
      // libmpv hands a link it failed to open to youtube-dl or yt-dlp where one is installed:
      // that program would fetch the dead source again (an HLS link with the proxy's secret
      // in its address) and hold the failure back while it runs.
      {"ytdl", "no"},
      {"framedrop", "vo"},
      {"video-sync", "audio"},
      {"audio-pitch-correction", "yes"},
      {"hr-seek", "default"},
      {"hr-seek-framedrop", "yes"},
      {"cache", "yes"},
      {"demuxer-max-bytes", "150MiB"},
      {"demuxer-max-back-bytes", "50MiB"},
      {"demuxer-readahead-secs", "30"},
      {"stream-buffer-size", "512KiB"},
      {"quiet", "yes"},
      {"msg-level", "all=no"},
  };
  o.insert(o.end(), rest.begin(), rest.end());
  return o;
}

}  // namespace rh::playback
