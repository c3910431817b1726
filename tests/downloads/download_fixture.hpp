#pragma once
// A download manager over a real database file, a real HTTP client and a loopback origin, with
// every event recorded. Back-off delays and progress intervals are shortened so that retries
// take milliseconds; the limits that a slow answer could reach stay long enough for a loaded
// machine (the product's own limits are exercised by the program tests). Tests wait for
// states (events, files, the task's end) with generous bounds.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime.hpp"
#include "downloads/download_listing.hpp"
#include "downloads/download_manager.hpp"
#include "downloads/download_paths.hpp"
#include "origin.hpp"
#include "storage/database.hpp"
#include "storage/download_rows.hpp"
#include "support/http_test_server.hpp"
#include "support/recording_host.hpp"
#include "support/shell_child_process.hpp"

namespace rh::downloads::test {

using namespace std::chrono_literals;
using Json = nlohmann::json;

inline DownloadTimings fast_timings() {
  DownloadTimings t;
  t.backoff_base = 2ms;
  t.backoff_cap = 20ms;
  // Only stalls made on purpose reach these; a loaded machine's real answers never do.
  t.answer_limit = 10s;
  t.piece_limit = 10s;
  t.playlist_read_limit = 10s;
  t.segment_read_limit = 10s;
  t.progress_interval = 20ms;
  t.speed_interval = 20ms;
  t.stop_wait_limit = 10s;
  return t;
}

// One recorded download event, its payload read.
struct Event {
  std::string name;  // "download-status" or "download-progress"
  Json payload;
  std::string status() const { return payload.value("status", ""); }
};

class DownloadTest : public ::testing::Test {
 protected:
  explicit DownloadTest(DownloadTimings timings = fast_timings())
      : manager(std::make_shared<DownloadManager>(app, db, make_download_client(runtime), timings)) {}

  // Nothing may still run when the runtime goes: a task left running is told to stop; one
  // that does not stop is a failure, named here, and the test program ends at once (its
  // runtime could not be stopped under a blocked task, and the test would only hang).
  ~DownloadTest() override {
    std::string told;
    for (const auto& id : started_) {
      if (auto control = manager->running_task(id)) {
        control->send(DownloadControl::Cancel);
        told += " " + id;
      }
    }
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (manager->active.load() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    if (manager->active.load() == 0) return;
    std::string stuck;
    for (const auto& id : started_)
      if (manager->running_task(id)) stuck += " " + id;
    ADD_FAILURE() << manager->active.load() << " download task(s) still running at the end of the test, 30 s after "
                  << "being told to stop (ids:" << (stuck.empty() ? std::string(" unknown") : stuck)
                  << "; told to stop at the end:" << (told.empty() ? std::string(" none") : told) << ")";
    std::fflush(nullptr);
    std::_Exit(1);
  }

  std::filesystem::path folder() const { return std::filesystem::path(dir.path()) / "Downloads"; }

  DownloadRequest request(const std::string& url, const std::string& title = "Film",
                          std::optional<std::string> id = std::nullopt) const {
    DownloadRequest r;
    r.id = std::move(id);
    r.parent_id = "tt01";
    r.url = url;
    r.source_api = "Sample";
    r.media_title = title;
    r.tv_type = "Movie";
    r.custom_download_path = folder().string();
    return r;
  }

  std::string start(DownloadRequest r) {
    std::string id = runtime.block_on(manager->start(std::move(r)));
    started_.insert(id);
    return id;
  }
  void restart(const std::string& id) {
    started_.insert(id);
    runtime.block_on(manager->restart(id));
  }
  void remove(const std::string& id, bool delete_files = true) { runtime.block_on(manager->remove(id, delete_files)); }
  void pause(const std::string& id) { runtime.block_on(manager->pause(id)); }

  // The download events of one id, in the order they were sent.
  std::vector<Event> events_of(const std::string& id) const {
    std::vector<Event> out;
    for (const auto& e : host->events()) {
      if (e.name != "download-status" && e.name != "download-progress") continue;
      Json payload = Json::parse(e.payload);
      if (payload.value("id", "") == id) out.push_back({e.name, std::move(payload)});
    }
    return out;
  }

  // The statuses of the id's "download-status" events, in order.
  std::vector<std::string> statuses_of(const std::string& id) const {
    std::vector<std::string> out;
    for (const auto& e : events_of(id)) {
      if (e.name == "download-status") out.push_back(e.status());
    }
    return out;
  }

  // Waits for a "download-status" event of the id with this status (the n-th such, from 1).
  std::optional<Event> wait_status(const std::string& id, const std::string& status, int nth = 1,
                                   std::chrono::milliseconds deadline = 30s) const {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      int seen = 0;
      for (auto& e : events_of(id)) {
        if (e.name == "download-status" && e.status() == status && ++seen == nth) return e;
      }
      if (std::chrono::steady_clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(5ms);
    }
  }

  // Waits for the download's end: its "failed" or "completed" event.
  std::optional<Event> wait_end(const std::string& id, std::chrono::milliseconds deadline = 30s) const {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      for (auto& e : events_of(id)) {
        if (e.name == "download-status" && (e.status() == "failed" || e.status() == "completed")) return e;
      }
      if (std::chrono::steady_clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(5ms);
    }
  }

  // Waits until the id's task has ended.
  bool wait_idle(const std::string& id, std::chrono::milliseconds deadline = 30s) const {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (manager->running_task(id)) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // Waits until the partial file of `final_path` holds at least `bytes`.
  bool wait_partial(const std::filesystem::path& final_path, std::uint64_t bytes,
                    std::chrono::milliseconds deadline = 30s) const {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      std::error_code ec;
      const auto size = std::filesystem::file_size(partial_path(final_path), ec);
      if (!ec && size >= bytes) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(2ms);
    }
  }

  storage::DownloadRecord row(const std::string& id) const {
    auto r = storage::get_download(*db, id);
    if (!r) throw std::runtime_error("no row for " + id);
    return *r;
  }

  Runtime runtime{2};
  std::shared_ptr<rh::test::RecordingHost> host = std::make_shared<rh::test::RecordingHost>();
  shell::AppHandle app = rh::test::recording_app(runtime, host);
  rh::test::TempDir dir;
  std::shared_ptr<const storage::Database> db = std::make_shared<const storage::Database>(
      storage::Database::open(std::filesystem::path(dir.path()) / "data" / storage::kDatabaseFileName));
  rh::test::HttpTestServer origin;
  std::shared_ptr<DownloadManager> manager;

 private:
  std::set<std::string> started_;  // ids started through start() and restart()
};

}  // namespace rh::downloads::test
