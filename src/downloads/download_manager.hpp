#pragma once
// The download service: one DownloadManager per process, held by AppState. It owns the HTTP
// client of every download, the control channel of each running download, each one's live
// speed figures and a count of running tasks. start() records the download and spawns its task
// (download_task.hpp); restart(), pause() and remove() are what the commands call.
//
// At most one task runs per download id: a start for an id whose earlier task is still running
// cancels that task, and the new task waits until it has stopped before it touches the files.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/http_client.hpp"
#include "core/runtime.hpp"
#include "downloads/download_control.hpp"
#include "downloads/download_request.hpp"
#include "shell/app_handle.hpp"
#include "storage/database.hpp"

namespace rh::downloads {

using Duration = std::chrono::milliseconds;

// The time limits of every download. The defaults are the product's; tests shorten them.
struct DownloadTimings {
  Duration backoff_base{500};   // retry n waits min(base * 2^min(n, 6), cap)
  Duration backoff_cap{30000};
  Duration answer_limit{30000};  // from sending a request to its status line
  Duration piece_limit{30000};   // between two pieces of a direct download's body
  Duration playlist_read_limit{30000};  // a playlist's body, from the answer's arrival
  Duration segment_read_limit{120000};  // a segment's body, from the answer's arrival
  Duration progress_interval{400};  // direct downloads: progress events and row updates
  Duration speed_interval{500};
  Duration stop_wait_limit{10000};  // how long a removal, or a new task of the id, waits for a task to stop
};

// Failure counts: a direct download ends at the ninth consecutive failure; a playlist or
// segment is tried six times.
inline constexpr unsigned kMaxDirectFailures = 8;
inline constexpr unsigned kHlsAttempts = 6;
// Playlists larger than this are refused.
inline constexpr std::uint64_t kMaxPlaylistBytes = 16ull << 20;

struct LiveStats {
  std::uint64_t speed_bytes_per_sec = 0;
  std::uint64_t eta_seconds = 0;
};

class DownloadManager : public std::enable_shared_from_this<DownloadManager> {
 public:
  DownloadManager(shell::AppHandle app, std::shared_ptr<const storage::Database> db,
                  std::shared_ptr<http::Client> client, DownloadTimings timings = {});

  // Records the download ("pending") and spawns its task; returns the id. Throws rh::Error
  // "Failed to record download in database: {}" when the row cannot be written.
  Task<std::string> start(DownloadRequest request);

  // Starts the stored download again from its row (nothing for a completed one). Throws
  // "Download with id {} not found", the database's error text, or start's error.
  Task<void> restart(std::string id);

  // Sends Pause to a running task, marks the row "paused" (a completed row stays completed)
  // and emits "paused" (not for a completed row). Never fails.
  Task<void> pause(std::string id);

  // Sends Cancel to a running task and waits (bounded) until it has stopped; deletes the
  // files when asked, then the row; emits "cancelled". Throws rh::Error, emitting nothing,
  // when the task did not stop in time (nothing is deleted), when a file other than a missing
  // one could not be deleted (the row stays; the text is the system's, naming the file), and
  // when the row could not be read or deleted.
  Task<void> remove(std::string id, bool delete_files);

  const shell::AppHandle& app() const noexcept { return app_; }
  const storage::Database& db() const noexcept { return *db_; }
  http::Client& client() const noexcept { return *client_; }
  const DownloadTimings& timings() const noexcept { return timings_; }

  // ---- used by the tasks and the listing ----
  // The live figures of the running downloads, by id.
  std::map<std::string, LiveStats> live_stats_snapshot() const;
  void set_live_stats(const std::string& id, LiveStats stats);
  void clear_live_stats(const std::string& id);
  // Marks `control`'s task finished and removes the id's channel when it is still `control` (a
  // later start may have replaced it). When `earlier` (the task `control` replaced) is still
  // running, its channel goes back in: a removal must still find it and wait for it.
  void forget_task(const std::string& id, ControlChannel& control, std::shared_ptr<ControlChannel> earlier = nullptr);
  // The channel of the id's running task, if any.
  std::shared_ptr<ControlChannel> running_task(const std::string& id) const;
  // Returns once no pause command is between its send and its event: a task that has read
  // Pause calls this before storing its own count, so the command's zero never overwrites it.
  void wait_for_pause_commands() const;

  std::atomic<std::size_t> active{0};  // running download tasks

 private:
  const shell::AppHandle app_;
  const std::shared_ptr<const storage::Database> db_;
  const std::shared_ptr<http::Client> client_;
  const DownloadTimings timings_;

  mutable std::mutex tasks_mutex_;
  std::map<std::string, std::shared_ptr<ControlChannel>> tasks_;  // guarded by tasks_mutex_
  mutable std::mutex stats_mutex_;
  std::map<std::string, LiveStats> live_stats_;  // guarded by stats_mutex_
};

// The download client: a desktop browser's user agent, invalid certificates accepted, connect
// time-out 30 s, TCP keep-alive 30 s, idle connections kept 90 s, redirects followed (at most
// 10, http and https only), no whole-request time-out. Falls back to a default client.
std::shared_ptr<http::Client> make_download_client(Runtime& runtime);

// What the start-up hook creates.
std::shared_ptr<DownloadManager> create_download_manager(const shell::AppHandle& app,
                                                         std::shared_ptr<const storage::Database> db);

}  // namespace rh::downloads
