/*
 * Implements ControlChannel. Messages are queued under the mutex, and send sets the stop flag
 * while it still holds that lock. It then cancels the abort token after the lock is released.
 * report_unless_stopped runs its report under the same mutex, so a send waits for a report already
 * in progress. Both waits poll on a timer instead of being woken.
 */
#include "downloads/download_control.hpp"

#include <algorithm>

namespace rh::downloads {
namespace {
constexpr auto kPollStep = std::chrono::milliseconds(10);
}

void ControlChannel::send(DownloadControl message) {
  {
    std::lock_guard lock(mutex_);
    // Once kCapacity messages are unread, a new one is dropped, but stop is still set, so the task
    // stops anyway.
    if (queue_.size() < kCapacity) queue_.push_back(message);
    stop_.store(true);
  }
  abort_.cancel();
}

std::optional<DownloadControl> ControlChannel::take() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  // Only the oldest message is popped, yet the answer is Cancel if any queued message is a Cancel.
  // For example, the queue [Pause, Cancel] gives Cancel now and Cancel again on the next take.
  const bool cancel = std::find(queue_.begin(), queue_.end(), DownloadControl::Cancel) != queue_.end();
  queue_.pop_front();
  return cancel ? DownloadControl::Cancel : DownloadControl::Pause;
}

bool ControlChannel::report_unless_stopped(const std::function<void()>& report) {
  std::lock_guard lock(mutex_);
  if (stop_.load()) return false;
  report();
  return true;
}

Task<bool> ControlChannel::wait_finished(std::chrono::steady_clock::duration limit) const {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!finished()) {
    if (std::chrono::steady_clock::now() >= until) co_return false;
    // This polls finished() every 10 ms until it is set or the limit passes.
    co_await sleep_for(kPollStep);
  }
  co_return true;
}

Task<bool> sleep_unless_stopped(const ControlChannel& control, std::chrono::steady_clock::duration delay) {
  const auto until = std::chrono::steady_clock::now() + delay;
  for (;;) {
    if (control.stop_requested()) co_return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) co_return true;
    // Each step sleeps at most 50 ms, or less if less time remains, so a stop request is noticed
    // within about one step.
    co_await sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, kPollStep * 5));
  }
}

}  // namespace rh::downloads
