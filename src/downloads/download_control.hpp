#pragma once
// How commands steer a running download: a small channel of Pause and Cancel messages, which
// the task takes without waiting. Sending also aborts whatever the task is waiting for (an
// answer, a piece of body, a retry delay), so the task sees the message at once; and it closes
// the task's gate for reports, so that once a pause or cancel has been sent the task sends no
// further "downloading" event and writes no further "downloading" row.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "core/runtime.hpp"

namespace rh::downloads {

enum class DownloadControl : std::uint8_t { Pause = 0, Cancel = 1 };

class ControlChannel {
 public:
  static constexpr std::size_t kCapacity = 4;

  // Queues the message (more than kCapacity unread are dropped), closes the report gate and
  // aborts the task's current wait. Any thread.
  void send(DownloadControl message);

  // Takes one message without waiting: Cancel when any unread message is a Cancel (deleting
  // wins over pausing), else Pause, else nothing.
  std::optional<DownloadControl> take();

  // True once anything was sent; the task then stops at its next check.
  bool stop_requested() const noexcept { return stop_.load(); }

  // Runs `report` unless a message has been sent; a send waits until a running report is done.
  // True when it ran.
  bool report_unless_stopped(const std::function<void()>& report);

  // Aborts the task's HTTP transfers when a message is sent.
  const CancelToken& abort_token() const noexcept { return abort_; }

  // Set once the task will touch no file or row any more (under the manager's tasks lock).
  void mark_finished() noexcept { finished_.store(true); }
  bool finished() const noexcept { return finished_.load(); }

  // Waits until the task has finished, polling; false when `limit` passed first. Never fails.
  Task<bool> wait_finished(std::chrono::steady_clock::duration limit) const;

 private:
  std::mutex mutex_;
  std::deque<DownloadControl> queue_;  // guarded by mutex_
  std::atomic<bool> stop_{false};      // written under mutex_
  std::atomic<bool> finished_{false};
  CancelToken abort_;
};

// Sleeps for `delay`, in short steps; ends early (returning false) when a message is sent.
Task<bool> sleep_unless_stopped(const ControlChannel& control, std::chrono::steady_clock::duration delay);

}  // namespace rh::downloads
