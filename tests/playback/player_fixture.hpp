#pragma once
// Media for the player tests, made by ffmpeg in a temporary folder, a recorder of the player's
// events that waits for them with a deadline, and a loopback port that refuses connections.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/run_program.hpp"

namespace rh::test {

inline std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A test picture with a moving pattern and a tone: `seconds` long, 1-second HLS segments
// (index.m3u8, seg0.ts, ...) when `hls`, else one MPEG-TS file "clip.ts".
inline bool make_test_media(const std::filesystem::path& dir, int seconds, bool hls,
                            const std::string& size = "160x120") {
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                                   "-i", "testsrc=duration=" + std::to_string(seconds) + ":size=" + size + ":rate=10",
                                   "-f", "lavfi", "-i", "sine=duration=" + std::to_string(seconds),
                                   "-c:v", "mpeg2video", "-c:a", "mp2"};
  if (hls) {
    for (const char* a : {"-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_segment_filename"})
      argv.push_back(a);
    argv.push_back((dir / "seg%d.ts").string());
    argv.push_back((dir / "index.m3u8").string());
  } else {
    argv.push_back((dir / "clip.ts").string());
  }
  return run_program(argv) == 0;
}

struct RecordedEvent {
  std::string name;
  nlohmann::json payload;
  std::string raw;  // the payload's text as it arrived, when known
};

// Collects events from any thread; waits for them with a deadline.
class EventRecorder {
 public:
  void add(std::string name, nlohmann::json payload, std::string raw = {}) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::move(name), std::move(payload), std::move(raw)});
    }
    changed_.notify_all();
  }

  // Waits until `done` holds for the events so far; false at the deadline.
  bool wait_until(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                  std::chrono::seconds deadline = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return done(events_); });
  }
  bool wait_for(const std::string& name, const nlohmann::json& payload,
                std::chrono::seconds deadline = std::chrono::seconds(60)) {
    return wait_until([&](const auto& events) { return index_of(events, name, payload) >= 0; }, deadline);
  }

  std::vector<RecordedEvent> snapshot() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // Position of the first event with this name (and payload, unless it is discarded).
  static long index_of(const std::vector<RecordedEvent>& events, const std::string& name,
                       const nlohmann::json& payload = nlohmann::json::value_t::discarded) {
    for (std::size_t i = 0; i < events.size(); ++i)
      if (events[i].name == name && (payload.is_discarded() || events[i].payload == payload))
        return static_cast<long>(i);
    return -1;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

// A port on 127.0.0.1 held by a socket that never listens: every connection to it is refused,
// and no other program can take the port while this lives.
class RefusingPort {
 public:
  RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), size) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
      throw std::runtime_error("no loopback port to hold");
    port_ = ntohs(addr.sin_port);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  ~RefusingPort() { ::close(fd_); }

  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

inline std::string describe(const std::vector<RecordedEvent>& events) {
  std::string out;
  for (const auto& e : events)
    if (e.name != "player://time-pos" && e.name != "player://cache-time" && e.name != "player://buffering-percent")
      out += e.name + " " + e.payload.dump() + "\n";
  return out;
}

}  // namespace rh::test
