// What four downloads writing at full speed cost everything else on the runtime: the stream
// proxy's relay throughput (a 200 MB file through the proxy) and a command's answer time
// (get_downloads and get_watch_history through the command table), each measured with the
// downloads running and without them. The downloads come from a loopback origin in a process
// of its own (standing for the servers downloaded from) and run in the program's runtime beside
// the proxy and the commands, as in the program; a finished one is removed and started again,
// so four are always writing. The command table lists 50 finished downloads and 1000 history
// entries in both phases.
// Goals: throughput with downloads at least 0.9 of that without; answer time at most 2x.
// Run it under `taskset -c 0,1` to see a two-processor machine (the origin then runs on the
// other processors).

#include <arpa/inet.h>
#include <sched.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "command_call.hpp"
#include "core/runtime.hpp"
#include "downloads/download_manager.hpp"
#include "downloads/download_store.hpp"
#include "playback/proxy_server.hpp"
#include "playback/proxy_url.hpp"
#include "shell/app_handle.hpp"
#include "shell/app_state.hpp"
#include "shell/command_bodies.hpp"
#include "shell/dispatch.hpp"
#include "storage/database.hpp"
#include "storage/download_rows.hpp"
#include "storage/watch_history.hpp"
#include "support/http_test_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace rh;
using Clock = std::chrono::steady_clock;

constexpr int kLanes = 4;
constexpr std::uint64_t kDownloadBytes = 512ull << 20;
constexpr std::uint64_t kFileBytes = 200ull * 1000 * 1000;
constexpr std::size_t kPiece = 1024 * 1024;
constexpr int kPhases = 6;          // alternating phases with and without downloads
constexpr int kRelayRounds = 5;     // proxy GETs per phase
constexpr int kCommandCalls = 100;  // calls of each command per phase
constexpr int kFinishedDownloads = 50;
constexpr auto kCallGap = std::chrono::milliseconds(5);
constexpr const char* kToken = "bench-token";

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// ---- the downloads' origin, in a child process ----

// It stands for the servers a user downloads from, whose processors are not the user's: in a
// process of its own, and, when the program was started on some of the processors only (under
// taskset, to see a small machine), on the others. Created before any thread is started.
class OriginProcess {
 public:
  OriginProcess() {
    int to_child[2], from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::close(to_child[1]);
      ::close(from_child[0]);
      run_child(to_child[0], from_child[1]);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    stop_fd_ = to_child[1];
    if (::read(from_child[0], &port_, sizeof port_) != static_cast<ssize_t>(sizeof port_)) {
      ::close(from_child[0]);
      throw std::runtime_error("the origin process did not start");
    }
    ::close(from_child[0]);
  }
  ~OriginProcess() {
    ::close(stop_fd_);  // the child's read returns 0 and it ends
    ::waitpid(pid_, nullptr, 0);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  [[noreturn]] static void run_child(int stop_fd, int port_fd) {
    cpu_set_t given, others;
    CPU_ZERO(&others);
    if (::sched_getaffinity(0, sizeof given, &given) == 0) {
      for (int cpu = 0; cpu < static_cast<int>(std::thread::hardware_concurrency()); ++cpu) {
        if (!CPU_ISSET(cpu, &given)) CPU_SET(cpu, &others);
      }
      if (CPU_COUNT(&others) > 0) ::sched_setaffinity(0, sizeof others, &others);
    }
    {
      rh::test::HttpTestServer origin(4);
      origin.route("/big.mp4", rh::test::generated(kDownloadBytes, 1 << 20));
      const std::uint16_t port = origin.port();
      if (::write(port_fd, &port, sizeof port) != static_cast<ssize_t>(sizeof port)) ::_exit(1);
      char c;
      while (::read(stop_fd, &c, 1) > 0) {
      }
    }
    ::_exit(0);
  }

  pid_t pid_ = -1;
  int stop_fd_ = -1;
  std::uint16_t port_ = 0;
};

// ---- a plain blocking HTTP/1.1 GET on a fresh connection; the body is read and dropped ----

std::uint64_t get(std::uint16_t port, const std::string& target) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot connect to the proxy");
  }
  const std::string request =
      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    ::close(fd);
    throw std::runtime_error("send failed");
  }
  std::vector<char> buffer(kPiece);
  std::string head;
  std::uint64_t body = 0;
  bool in_body = false;
  for (;;) {
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    if (in_body) {
      body += static_cast<std::uint64_t>(n);
      continue;
    }
    head.append(buffer.data(), static_cast<std::size_t>(n));
    if (const auto end = head.find("\r\n\r\n"); end != std::string::npos) {
      in_body = true;
      body = head.size() - (end + 4);
      if (head.compare(0, 12, "HTTP/1.1 200") != 0) {
        ::close(fd);
        throw std::runtime_error("proxy answered " + head.substr(0, head.find('\r')));
      }
    }
  }
  ::close(fd);
  return body;
}

// ---- the host: counts the bytes the downloads report and wakes whoever waits for an end ----

class BenchHost final : public shell::ShellHost {
 public:
  void post_main(std::function<void()> job) override { job(); }
  shell::Window* window(std::string_view) override { return nullptr; }
  void deliver_event(std::string name, std::string payload) override {
    const std::string id = field(payload, "\"id\":\"", '"');
    std::lock_guard lock(mutex_);
    if (name == "download-progress") {
      const std::uint64_t now = std::strtoull(field(payload, "\"downloaded_bytes\":", ',').c_str(), nullptr, 10);
      auto& last = reported_[id];
      if (now > last) written_ += now - last;
      last = now;
    } else if (name == "download-status" &&
               (payload.find("\"completed\"") != std::string::npos || payload.find("\"failed\"") != std::string::npos)) {
      if (payload.find("\"failed\"") != std::string::npos) std::fprintf(stderr, "download failed: %s\n", payload.c_str());
      ended_.push_back(id);
      changed_.notify_all();
    }
  }
  // Waits at most `limit` for the download `id` to complete or fail; true when it has.
  bool wait_ended(const std::string& id, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return std::find(ended_.begin(), ended_.end(), id) != ended_.end(); });
  }
  std::uint64_t written() {
    std::lock_guard lock(mutex_);
    return written_;
  }

 private:
  static std::string field(const std::string& s, const std::string& key, char end) {
    const auto at = s.find(key);
    if (at == std::string::npos) return "";
    const auto from = at + key.size();
    return s.substr(from, s.find(end, from) - from);
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> ended_;
  std::map<std::string, std::uint64_t> reported_;
  std::uint64_t written_ = 0;
};

// The program's pieces over one runtime: database, downloads, proxy, command table.
struct Program {
  explicit Program(const fs::path& dir) {
    state->data_dir = dir;
    state->database = std::make_shared<const storage::Database>(storage::Database::open(dir / storage::kDatabaseFileName));
    state->download_manager = downloads::create_download_manager(app, state->database);
    app.manage(state);
  }

  json::Value call(const char* command, const json::Value& args) { return call_command(dispatcher, command, args); }

  Runtime runtime;
  std::shared_ptr<BenchHost> host = std::make_shared<BenchHost>();
  shell::AppHandle app{runtime, host, std::make_shared<shell::AppContext>()};
  std::shared_ptr<shell::AppState> state = std::make_shared<shell::AppState>();
  shell::Dispatcher dispatcher{app, shell::all_command_bodies()};
  std::shared_ptr<playback::ProxyState> proxy = playback::start_stream_proxy(runtime, {.token = kToken});
};

// Four lanes, each downloading one file after another until stopped.
class Downloads {
 public:
  Downloads(Program& program, std::string url, fs::path folder)
      : program_(program), url_(std::move(url)), folder_(std::move(folder)) {}
  ~Downloads() { stop(); }

  void start() {
    stopping_ = false;
    for (int lane = 0; lane < kLanes; ++lane) lanes_.emplace_back([this, lane] { run(lane); });
  }
  void stop() {
    stopping_ = true;
    for (auto& t : lanes_) t.join();
    lanes_.clear();
  }

 private:
  void run(int lane) {
    while (!stopping_) {
      const std::string id = "lane" + std::to_string(lane) + "_" + std::to_string(next_++);
      json::Value request{{"id", id},
                          {"parent_id", id},
                          {"url", url_},
                          {"source_api", "bench"},
                          {"media_title", id},
                          {"tv_type", "Movie"},
                          {"custom_download_path", folder_.string()}};
      program_.call("start_download", json::Value{{"request", request}});
      // Until the file is complete or the phase is over (the removal then cancels it).
      while (!stopping_ && !program_.host->wait_ended(id, std::chrono::milliseconds(20))) {
      }
      program_.call("delete_download", json::Value{{"id", id}, {"deleteFile", true}});
    }
  }

  Program& program_;
  std::string url_;
  fs::path folder_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> next_{0};
  std::vector<std::thread> lanes_;
};

struct Phase {
  double relay_bytes_per_sec = 0;
  std::vector<double> answer_ms[2];
  double download_bytes_per_sec = 0;
};

Phase measure(Program& program, const std::string& relay_target, std::optional<Downloads*> load) {
  Phase out;
  const std::uint64_t written_before = program.host->written();
  const auto began = Clock::now();
  std::vector<double> rates;
  for (int r = 0; r < kRelayRounds; ++r) {
    const auto start = Clock::now();
    const std::uint64_t bytes = get(program.proxy->port, relay_target);
    if (bytes != kFileBytes) throw std::runtime_error("short relay: " + std::to_string(bytes));
    rates.push_back(static_cast<double>(bytes) / seconds_since(start));
  }
  out.relay_bytes_per_sec = median(rates);
  const char* commands[2] = {"get_downloads", "get_watch_history"};
  for (int i = 0; i < kCommandCalls; ++i) {
    for (int c = 0; c < 2; ++c) {
      const json::Value args = c == 0 ? json::Value::object() : json::Value{{"limit", 50}};
      const auto start = Clock::now();
      program.call(commands[c], args);
      out.answer_ms[c].push_back(seconds_since(start) * 1e3);
    }
    std::this_thread::sleep_for(kCallGap);
  }
  if (load) out.download_bytes_per_sec = static_cast<double>(program.host->written() - written_before) / seconds_since(began);
  return out;
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "rh-bench-downloads-beside-proxy-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path dir = pattern;
  int status = 0;
  try {
    OriginProcess download_origin;  // first: no thread may run when it forks
    rh::test::HttpTestServer proxy_origin(2);
    proxy_origin.route("/movie.mp4", rh::test::generated(kFileBytes, kPiece));

    Program program(dir);
    // Some history for the commands to read.
    for (int i = 0; i < 1000; ++i) {
      storage::WatchHistoryItem item;
      item.media_id = "media-" + std::to_string(i);
      item.provider_id = "Provider";
      item.title = "Title " + std::to_string(i);
      item.position_ms = 1000;
      item.duration_ms = 1440000;
      item.last_watched_at = 1700000000000 + i;
      storage::save_watch_progress(*program.state->database, item);
    }
    // A library of finished downloads, so get_downloads lists the same rows in both phases
    // (the four running ones come on top of these while loaded).
    for (int i = 0; i < kFinishedDownloads; ++i) {
      downloads::DownloadRequest request;
      request.parent_id = "finished-" + std::to_string(i);
      request.url = "http://127.0.0.1:9/finished-" + std::to_string(i) + ".mp4";
      request.source_api = "bench";
      request.media_title = "Finished " + std::to_string(i);
      request.tv_type = "Movie";
      const fs::path file = dir / "Library" / ("Finished " + std::to_string(i) + ".mp4");
      fs::create_directories(file.parent_path());
      std::ofstream(file) << std::string(4096, 'x');
      downloads::record_start(*program.state->database, request.parent_id, request, file, 1700000000000 + i);
      storage::update_download_progress(*program.state->database, request.parent_id, 4096, 4096, "completed", std::nullopt,
                                        1700000000000 + i);
    }
    const std::string relay_url = rh::playback::proxy_stream_url(program.proxy->port, proxy_origin.url("/movie.mp4"),
                                                                 std::nullopt, kToken);
    const std::string relay_target = relay_url.substr(relay_url.find("/proxy/"));
    get(program.proxy->port, relay_target);  // warm-up

    Downloads downloads(program, download_origin.url("/big.mp4"), dir / "Downloads");
    std::vector<Phase> idle, loaded;
    for (int p = 0; p < kPhases; ++p) {
      idle.push_back(measure(program, relay_target, std::nullopt));
      downloads.start();
      std::this_thread::sleep_for(std::chrono::seconds(1));  // the four reach full speed
      loaded.push_back(measure(program, relay_target, &downloads));
      downloads.stop();
    }

    auto relay = [](const std::vector<Phase>& v) {
      std::vector<double> x;
      for (const auto& p : v) x.push_back(p.relay_bytes_per_sec);
      return median(x);
    };
    auto answers = [](const std::vector<Phase>& v, int c) {
      std::vector<double> x;
      for (const auto& p : v) x.insert(x.end(), p.answer_ms[c].begin(), p.answer_ms[c].end());
      return x;
    };
    std::vector<double> dl;
    for (const auto& p : loaded) dl.push_back(p.download_bytes_per_sec);
    const double ri = relay(idle), rl = relay(loaded);
    std::printf("Four downloads at full speed beside the proxy and the commands, %d alternating phases\n", kPhases);
    std::printf("  downloads' write rate while loaded : %8.0f MB/s (median of phases)\n", median(dl) / 1e6);
    std::printf("Stream proxy relay of a 200 MB file, median of %d GETs\n", kPhases * kRelayRounds);
    std::printf("  without downloads : %8.0f MB/s\n", ri / 1e6);
    std::printf("  with downloads    : %8.0f MB/s\n", rl / 1e6);
    std::printf("  ratio with/without: %8.2f   (goal >= 0.90)\n", rl / ri);
    std::printf("  by phase (without / with, MB/s):");
    for (int p = 0; p < kPhases; ++p) {
      std::printf(" %.0f/%.0f", idle[static_cast<std::size_t>(p)].relay_bytes_per_sec / 1e6,
                  loaded[static_cast<std::size_t>(p)].relay_bytes_per_sec / 1e6);
    }
    std::printf("\n");
    const char* names[2] = {"get_downloads", "get_watch_history (limit 50 of 1000)"};
    for (int c = 0; c < 2; ++c) {
      const auto a = answers(idle, c), b = answers(loaded, c);
      std::printf("%s answer time, %zu calls each\n", names[c], a.size());
      std::printf("  without downloads : median %7.3f ms  p95 %7.3f ms\n", median(a), percentile(a, 0.95));
      std::printf("  with downloads    : median %7.3f ms  p95 %7.3f ms\n", median(b), percentile(b, 0.95));
      std::printf("  ratio with/without: median %7.2f     p95 %7.2f   (goal <= 2)\n", median(b) / median(a),
                  percentile(b, 0.95) / percentile(a, 0.95));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_downloads_beside_proxy: %s\n", e.what());
    status = 1;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
