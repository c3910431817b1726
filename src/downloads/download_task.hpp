#pragma once
// The frame of every download task: it marks the download running, picks the direct or the
// HLS path, and at the end cleans up and reports a failure. Also what both paths share: the
// request headers, the retry delay, the row and event reports, the speed measurement.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <type_traits>

#include "core/http_types.hpp"
#include "core/runtime.hpp"
#include "downloads/download_control.hpp"
#include "downloads/download_folders.hpp"
#include "downloads/download_manager.hpp"

namespace rh::downloads {

// What DownloadManager::start hands to a task.
struct TaskInput {
  std::shared_ptr<DownloadManager> manager;
  std::shared_ptr<ControlChannel> control;
  std::shared_ptr<ControlChannel> previous;  // the id's earlier task, stopped before this one writes
  std::string id;
  std::string url;
  std::optional<HeaderMap> headers;
  std::filesystem::path final_path;
  unsigned folder_levels = 2;  // the folders the file is put in below the download folder
  FolderList made_folders;     // those of them the start made, deepest first
  bool fresh_start = false;  // the source changed: earlier partial and side files are dropped
};

// The task body. Its outcome reaches the front-end only through the row, the events and the log.
Task<void> run_download(TaskInput input);

// A task's own failure; its text is what the row and the "failed" event carry.
class DownloadFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown where a task notices that a Pause or Cancel was sent; the frame then acts on it.
class DownloadStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "download stopped"; }
};

// The download's headers for a request: pairs with an invalid name or a value holding a
// control character (other than tab) are left out; names are case-insensitive, a later pair
// replacing an earlier one.
http::Headers build_header_map(const std::optional<HeaderMap>& headers);

// The wait before retry n (from 1): min(base * 2^min(n, 6), cap).
Duration backoff_delay(unsigned n, const DownloadTimings& timings);

// "1s", "500ms", "30s": how delays appear in log lines.
std::string format_delay(Duration d);

// The state both paths share while a task runs.
class TaskContext {
 public:
  explicit TaskContext(const TaskInput& input);

  const TaskInput& input;
  DownloadManager& manager;
  ControlChannel& control;
  std::filesystem::path part_path;

  // What a Pause stores: the bytes in the partial file and the total to keep.
  std::uint64_t downloaded = 0;
  std::uint64_t pause_total = 0;
  // Extra work on a Pause before the row is written (the HLS side file).
  std::function<void()> on_pause;
  // The folders this download made for its file (the start's and the task's), deepest first.
  FolderList made_folders;

  // Throws DownloadStopped when a Pause or Cancel was sent.
  void check_stop() const;

  // Runs `job` on the runtime's background disk lane and resumes with its result (or
  // exception): the task's file and row work never holds a thread of its own executor, nor
  // takes a thread of the blocking pool the commands use. The methods below that touch the
  // disk or the database are called inside such jobs.
  template <class F>
  Task<std::invoke_result_t<F>> on_pool(F job) const {
    return run_blocking_on(manager.app().runtime().background_disk_executor(), std::move(job));
  }

  // Row update, errors ignored.
  void update_row(const std::string& status, std::uint64_t downloaded, std::uint64_t total,
                  const std::optional<std::string>& error = std::nullopt,
                  std::optional<std::int64_t> completed_at = std::nullopt) const;
  // A "downloading" row update, skipped once a Pause or Cancel was sent.
  void update_row_running(std::uint64_t downloaded, std::uint64_t total) const;

  // Speed measurement: counts `bytes`, and every speed interval stores the speed and time
  // left in the live figures.
  void count_bytes(std::uint64_t bytes, std::uint64_t downloaded, std::uint64_t total);
  std::uint64_t speed() const noexcept { return speed_; }
  void reset_speed();

  // Emits "download-progress" and (when `write_row`) writes the row "downloading", both
  // skipped once a Pause or Cancel was sent.
  void report_progress(std::uint64_t downloaded, std::uint64_t total, std::uint64_t eta, double pct,
                       bool write_row = true) const;

  // Makes the file's folders when they are missing (remembering those it made), then runs
  // `open`, which creates a file in them and throws std::system_error when it cannot. When
  // another download's end took an empty folder in between, the folders are made again and
  // `open` runs again, a few times at most.
  template <class F>
  void in_folder(F&& open) {
    for (int tries = 1;; ++tries) {
      make_folders(input.final_path, input.folder_levels, made_folders);
      try {
        open();
        return;
      } catch (const std::system_error& e) {
        if (e.code() != std::errc::no_such_file_or_directory || tries == 4) throw;
      }
    }
  }
  // Removes the folders the download made that are empty: it ended with nothing in them.
  void remove_empty_folders() const { downloads::remove_empty_folders(made_folders); }

  // Renames the partial file to the final path (replacing a file there) and reports
  // completion. Throws DownloadFailure with `failure_prefix` and the system's error.
  void finish(const std::string& failure_prefix, std::uint64_t downloaded);

 private:
  std::uint64_t bytes_since_tick_ = 0;
  std::uint64_t speed_ = 0;
  std::chrono::steady_clock::time_point last_tick_;
};

// Seconds left at `speed` for `total - downloaded` bytes; 0 without a speed or a total.
std::uint64_t remaining_seconds(std::uint64_t total, std::uint64_t downloaded, std::uint64_t speed);

}  // namespace rh::downloads
