#pragma once
// The sample series for the window's player tests: the sample site on loopback, read by the
// sample package installed in the test's home, with episodes served as short videos made here
// with ffmpeg.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/http_test_server.hpp"
#include "support/shell_child_process.hpp"

namespace rh::test {

// The sample site on loopback, and the sample package installed under `home`.
std::unique_ptr<HttpTestServer> serve_sample_series(const TempDir& home);

// The program's environment for the window: its home's folders under `home`, the sample site
// of `site`, and every other outside service at an address of `site` that answers nothing.
std::map<std::string, std::optional<std::string>> sample_series_env(const TempDir& home, const HttpTestServer& site);

// The start of a window script (support/window_script.hpp) for the sample series: the helpers
// `find(selector, text)` (the shown element with the text, the smallest one) and `readyLoads()`
// (first frames reported), and `playFirstEpisode()`, which waits until the engine lists the
// sample provider (loading the page again then, so that the board shows its shelves), opens
// the series and plays its first episode. A scenario follows it.
extern const char* const kSampleSeriesScript;

// A video of `seconds` (an ffmpeg test picture, MPEG-2 in MPEG-TS) written to `file`.
void make_test_video(const std::filesystem::path& file, int seconds);

// An HLS stream of `seconds` made under `dir`, served by `site` at /stream/<name>/.
void serve_hls_episode(HttpTestServer& site, const std::filesystem::path& dir, const std::string& name, int seconds);

}  // namespace rh::test
