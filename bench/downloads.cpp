// Download throughput on loopback against the usual tools:
//  - a 1 GiB direct download by the download manager against `curl -o` (goal: at least 0.95 of
//    curl's throughput);
//  - a 300-segment HLS stream (made by ffmpeg) against `ffmpeg -i URL -c copy` (goal: at least
//    as fast).
// Both write to a temporary folder on the same disk. Prints the median of a few rounds and the
// ratios (throughput ours / theirs; above 1 means ours is faster).

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "downloads/download_manager.hpp"
#include "shell/app_handle.hpp"
#include "storage/database.hpp"
#include "storage/download_rows.hpp"
#include "support/http_test_server.hpp"

// The parent's environment, handed to every spawned tool so that `curl` and `ffmpeg` are looked up
// on the same PATH and see the same settings.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The direct file is 1 GiB; the MiB/s figures divide this fixed size by the median time, not by
// the bytes actually written.
constexpr std::uint64_t kDirectBytes = 1ull << 30;
constexpr int kSegments = 300;
// An odd round count, so `median` below picks a real middle value (index 2 of 5).
constexpr int kRounds = 5;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Takes a copy to sort; the vector must not be empty, which holds because every list gets one
// entry per round.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Waits for "completed" or "failed" of any download; discards the rest.
class WaitingHost : public rh::shell::ShellHost {
 public:
  // Jobs run at once on the calling thread, so events arrive on whatever thread the download
  // manager posts from; hence the mutex.
  void post_main(std::function<void()> job) override { job(); }
  // Progress events and status changes other than the two end states are dropped, so `finished_`
  // counts only ends.
  void deliver_event(std::string name, std::string payload) override {
    if (name != "download-status") return;
    if (payload.find("\"completed\"") == std::string::npos && payload.find("\"failed\"") == std::string::npos) return;
    std::lock_guard lock(mutex_);
    last_ = payload;
    ++finished_;
    changed_.notify_all();
  }
  rh::shell::Window* window(std::string_view) override { return nullptr; }
  // `n` is the running total of ends over the whole program, not a per-download count; it returns
  // the payload of the latest end, which is this download's because only one runs at a time.
  std::string wait_finished(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_ >= n; });
    return last_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int finished_ = 0;
  std::string last_;
};

// Starts the tool through PATH, waits for it, and returns its exit code, or 128 when it did not
// exit normally (for example, killed by a signal); a tool that cannot start ends the whole
// benchmark with status 1.
int run_tool(std::vector<std::string> args) {
  std::vector<char*> argv;
  // `args` is taken by value and not const, so `data()` gives writable `char*` that stay valid
  // until `waitpid` returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "%s could not be started\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A missing file reads as size 0 instead of throwing, so a failed run still prints its line.
std::uint64_t size_of(const fs::path& p) {
  std::error_code ec;
  auto n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

}  // namespace

int main() {
  // The process id in the folder name keeps two runs started side by side from sharing files.
  const fs::path dir = fs::temp_directory_path() / ("bench_downloads_" + std::to_string(getpid()));
  fs::create_directories(dir);

  rh::test::HttpTestServer server(4);
  server.route("/big.mp4", rh::test::generated(kDirectBytes, 1 << 20));

  // The HLS stream: 300 one-second segments of a small picture, served from memory.
  const fs::path hls = dir / "hls";
  fs::create_directories(hls);
  // 300 seconds of a test pattern at 25 frames a second with a keyframe every 25 frames and
  // 1-second HLS cuts give about one segment a second; list size 0 keeps every segment in the
  // playlist.
  if (run_tool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
                "-t", std::to_string(kSegments), "-c:v", "mpeg2video", "-b:v", "1M", "-g", "25", "-f", "hls",
                "-hls_time", "1", "-hls_list_size", "0", "-hls_segment_filename", (hls / "seg%03d.ts").string(),
                (hls / "index.m3u8").string()}) != 0) {
    std::fprintf(stderr, "ffmpeg could not make the HLS stream\n");
    return 1;
  }
  const std::string playlist = read_file(hls / "index.m3u8");
  server.route("/hls/index.m3u8", rh::test::respond(200, playlist));
  std::uint64_t hls_bytes = 0;
  int segments = 0;
  // Segments are counted from the folder, not taken from `kSegments`, so the printed count is what
  // ffmpeg actually wrote.
  for (const auto& e : fs::directory_iterator(hls)) {
    if (e.path().extension() != ".ts") continue;
    std::string body = read_file(e.path());
    hls_bytes += body.size();
    ++segments;
    server.route("/hls/" + e.path().filename().string(), rh::test::respond(200, std::move(body)));
  }

  rh::Runtime runtime;
  auto host = std::make_shared<WaitingHost>();
  rh::shell::AppHandle app(runtime, host, std::make_shared<rh::shell::AppContext>());
  auto db = std::make_shared<const rh::storage::Database>(rh::storage::Database::open(dir / "data" / "bench.db"));
  auto manager = std::make_shared<rh::downloads::DownloadManager>(app, db, rh::downloads::make_download_client(runtime));

  // Matches the host's running count of ends: the k-th download waits for the k-th end.
  int finished = 0;
  auto ours = [&](const std::string& url, const std::string& title) {
    rh::downloads::DownloadRequest r;
    r.parent_id = title;
    r.url = url;
    r.source_api = "bench";
    r.media_title = title;
    r.tv_type = "Movie";
    r.custom_download_path = (dir / "ours").string();
    const auto start = Clock::now();
    // The timer starts before `start`, so setting the download up counts toward its time.
    const std::string id = runtime.block_on(manager->start(r));
    const std::string last = host->wait_finished(++finished);
    const double took = seconds_since(start);
    if (last.find("\"completed\"") == std::string::npos) std::fprintf(stderr, "download failed: %s\n", last.c_str());
    // The row, and with it the file path, is read before the download is removed.
    const auto row = rh::storage::get_download(*db, id);
    const std::uint64_t size = row ? size_of(row->file_path) : 0;
    runtime.block_on(manager->remove(id, true));
    return std::make_pair(took, size);
  };

  std::vector<double> ours_direct, curl_direct, ours_hls, ffmpeg_hls;
  std::uint64_t ours_direct_size = 0, curl_size = 0, ours_hls_size = 0, ffmpeg_size = 0;
  auto curl = [&] {
    const fs::path out = dir / "curl.mp4";
    const auto start = Clock::now();
    // A failing curl is only reported; its time still enters the median.
    if (run_tool({"curl", "--no-progress-meter", "--noproxy", "*", "-o", out.string(), server.url("/big.mp4")}) != 0)
      std::fprintf(stderr, "curl failed\n");
    const double took = seconds_since(start);
    curl_size = size_of(out);
    fs::remove(out);
    return took;
  };
  auto ffmpeg = [&] {
    const fs::path out = dir / "ffmpeg.ts";
    const auto start = Clock::now();
    if (run_tool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", server.url("/hls/index.m3u8"), "-c", "copy",
                  out.string()}) != 0)
      std::fprintf(stderr, "ffmpeg failed\n");
    const double took = seconds_since(start);
    ffmpeg_size = size_of(out);
    fs::remove(out);
    return took;
  };
  // Each run starts with the page cache written back (a gigabyte of dirty pages left by the
  // previous run would otherwise throttle whichever comes next), and the order alternates.
  for (int round = 0; round < kRounds; ++round) {
    // The side that goes first alternates each round, so neither always runs right after the
    // other's writes.
    const bool ours_first = round % 2 == 0;
    for (int turn = 0; turn < 2; ++turn) {
      ::sync();
      // For example, in round 1 `ours_first` is false, so turn 0 runs curl and turn 1 runs ours.
      if ((turn == 0) == ours_first) {
        auto [took, size] = ours(server.url("/big.mp4"), "Big" + std::to_string(round));
        ours_direct.push_back(took);
        ours_direct_size = size;
      } else {
        curl_direct.push_back(curl());
      }
    }
    for (int turn = 0; turn < 2; ++turn) {
      ::sync();
      if ((turn == 0) == ours_first) {
        auto [took, size] = ours(server.url("/hls/index.m3u8"), "Stream" + std::to_string(round));
        ours_hls.push_back(took);
        ours_hls_size = size;
      } else {
        ffmpeg_hls.push_back(ffmpeg());
      }
    }
  }
  manager.reset();
  fs::remove_all(dir);

  const double od = median(ours_direct), cd = median(curl_direct), oh = median(ours_hls), fh = median(ffmpeg_hls);
  std::printf("direct download of %llu MiB, median of %d rounds\n", static_cast<unsigned long long>(kDirectBytes >> 20), kRounds);
  // MiB/s is bytes over seconds over 2^20: 1 GiB in 2 s gives 512 MiB/s.
  std::printf("  download manager : %8.1f ms  %8.1f MiB/s  (%llu bytes)\n", od * 1000, kDirectBytes / od / (1 << 20),
              static_cast<unsigned long long>(ours_direct_size));
  std::printf("  curl -o          : %8.1f ms  %8.1f MiB/s  (%llu bytes)\n", cd * 1000, kDirectBytes / cd / (1 << 20),
              static_cast<unsigned long long>(curl_size));
  // Both sides move the same bytes, so the throughput ratio is curl's time over ours: 2.0 s
  // against 2.1 s gives 0.952.
  std::printf("  throughput ratio ours/curl   : %6.3f (goal >= 0.95)\n", cd / od);
  std::printf("HLS stream of %d segments (%llu bytes), median of %d rounds\n", segments,
              static_cast<unsigned long long>(hls_bytes), kRounds);
  std::printf("  download manager : %8.1f ms  (%llu bytes)\n", oh * 1000, static_cast<unsigned long long>(ours_hls_size));
  std::printf("  ffmpeg -c copy   : %8.1f ms  (%llu bytes)\n", fh * 1000, static_cast<unsigned long long>(ffmpeg_size));
  // Above 1 when our median time is shorter than ffmpeg's.
  std::printf("  speed ratio ours/ffmpeg      : %6.3f (goal >= 1)\n", fh / oh);
  return 0;
}
