/*
 * Sets up the sample series for window tests. It installs the built sample package into the test
 * home's plugin folder, serves the sample site, and builds the child's environment. It also makes
 * ffmpeg test videos: either one MPEG-TS file, or an HLS stream whose files are routed on a test
 * server. serve_sample_series comes first; its server is then passed to sample_series_env and to
 * serve_hls_episode.
 */
#include "sample_series.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/run_program.hpp"
#include "support/sample_site.hpp"

namespace rh::test {

namespace fs = std::filesystem;

// find prefers the shortest matching text, so a button wins over a panel holding the same words.
// playFirstEpisode reloads once per session, then awaits a promise that never settles, leaving the
// rest to the reloaded page.
const char* const kSampleSeriesScript = R"JS(
const shown = (e) => e.getClientRects().length > 0;
const find = (selector, text) => {
  const hits = [...document.querySelectorAll(selector)].filter((e) => shown(e) && e.textContent.includes(text));
  hits.sort((a, b) => a.textContent.length - b.textContent.length);
  return hits[0];
};
const readyLoads = () => (events['player://video-ready'] || []).filter((p) => p && p.ready).length;
const playFirstEpisode = async () => {
  if (!sessionStorage.getItem('engine-seen')) {
    await until('the engine listing the sample provider', async () => {
      const reply = await post('get_available_extensions', {});
      return reply.ok && reply.value.some((e) => e.name === 'Sample Site');
    }, 240000);
    sessionStorage.setItem('engine-seen', '1');
    location.reload();
    await new Promise(() => {});
  }
  (await until('the card of the series', () => find('[role=button]', 'Moonlit Harbour'), 240000)).click();
  (await until('the play action', () => {
    const b = find('button', 'Play S1:E1');
    return b && !b.disabled && b;
  })).click();
};
)JS";

std::unique_ptr<HttpTestServer> serve_sample_series(const TempDir& home) {
  const fs::path package = fs::path(RH_BINARY_DIR) / "engine" / "samples" / "sample-site.rh3";
  // Throws with the build target's name rather than going on without the package.
  if (!fs::exists(package)) throw std::runtime_error("no " + package.string() + ": build the engine_samples target");
  const fs::path plugins = fs::path(home.path()) / ".reelharbour_desktop" / "plugins";
  fs::create_directories(plugins);
  // copy_file with default options throws if the file is already there, so each home can take the
  // package only once.
  fs::copy_file(package, plugins / "sample-site.rh3");
  return serve_sample_site(fs::path(RH_SOURCE_DIR) / "engine" / "samples" / "site");
}

std::map<std::string, std::optional<std::string>> sample_series_env(const TempDir& home, const HttpTestServer& site) {
  // One address on the site, given to every service listed below so their requests stay on
  // loopback; NO_PROXY keeps loopback off any proxy.
  const std::string unreachable = site.url("/no-such-service");
  std::map<std::string, std::optional<std::string>> env{
      {"XDG_CONFIG_HOME", home.path() + "/config"},
      {"XDG_CACHE_HOME", home.path() + "/cache"},
      {"REELHARBOUR_ENGINE_DIR", std::string(RH_BINARY_DIR) + "/engine"},
      {"REELHARBOUR_SAMPLE_SITE_URL", site.url("")},
      {"NO_PROXY", "127.0.0.1,localhost"},
      {"no_proxy", "127.0.0.1,localhost"}};
  for (const char* service : {"METADATA", "SKIP_TIMES", "SUBTITLES", "SHORTLINK", "RAW_HOST", "ANIME_DEKHO"})
    env[std::string("REELHARBOUR_") + service + "_URL"] = unreachable;
  return env;
}

namespace {

// The arguments stop before the output; callers append their own output options and path.
std::vector<std::string> ffmpeg_test_picture(int seconds) {
  return {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
          "testsrc2=duration=" + std::to_string(seconds) + ":size=640x360:rate=25", "-c:v", "mpeg2video", "-q:v", "4"};
}

void run_ffmpeg(std::vector<std::string> argv) {
  // A non-zero exit throws, so no test goes on with a missing or partial video.
  if (run_program(argv) != 0) throw std::runtime_error("ffmpeg failed to make a test video");
}

}  // namespace

void make_test_video(const fs::path& file, int seconds) {
  auto argv = ffmpeg_test_picture(seconds);
  argv.push_back(file.string());
  run_ffmpeg(std::move(argv));
}

void serve_hls_episode(HttpTestServer& site, const fs::path& dir, const std::string& name, int seconds) {
  fs::create_directories(dir);
  auto argv = ffmpeg_test_picture(seconds);
  // -hls_list_size 0 keeps every segment in the playlist. With -hls_time 2, a 10-second episode
  // gives about five segments, starting at seg000.ts.
  for (const char* arg : {"-f", "hls", "-hls_time", "2", "-hls_list_size", "0", "-hls_segment_filename"})
    argv.emplace_back(arg);
  argv.push_back((dir / "seg%03d.ts").string());
  argv.push_back((dir / "master.m3u8").string());
  run_ffmpeg(std::move(argv));
  // Every file in `dir` is routed, the .m3u8 as a playlist and all others as MPEG-TS, so `dir`
  // must hold only this episode.
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const bool playlist = entry.path().extension() == ".m3u8";
    const char* type = playlist ? "application/vnd.apple.mpegurl" : "video/mp2t";
    site.route("/stream/" + name + "/" + entry.path().filename().string(),
               respond(200, bytes.str(), {{"Content-Type", type}}));
  }
}

}  // namespace rh::test
