/*
 * Grants are handed out in the order they were asked for. take_then queues a request, and
 * due_locked, under the mutex, grants the requests at the front that fit. hand_out then runs their
 * callbacks with no lock held. give_back and withdraw both run due_locked again, so room given
 * back, or a front request taken away, lets the requests behind go on. hold and unhold only keep
 * atomic counts beside the grants.
 */
#include "catalogue/html_parse_budget.hpp"

#include <algorithm>
#include <optional>

namespace rh::catalogue {

HtmlParseBudget& HtmlParseBudget::shared() {
  static HtmlParseBudget budget(kSharedCapacity);
  return budget;
}

// Gives back what this grant held before taking over the other's. The other is left empty, so its
// destructor gives nothing back a second time.
HtmlParseBudget::Grant& HtmlParseBudget::Grant::operator=(Grant&& other) noexcept {
  if (this != &other) {
    release();
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

// A grant of 64 MiB shrunk to 5 MiB gives 59 MiB back at once. A size at or above the grant
// changes nothing.
void HtmlParseBudget::Grant::shrink_to(std::size_t bytes) {
  if (!budget_ || bytes >= bytes_) return;
  const std::size_t freed = bytes_ - bytes;
  bytes_ = bytes;
  budget_->give_back(freed);
}

void HtmlParseBudget::Grant::release() {
  if (budget_ && bytes_ != 0) budget_->give_back(bytes_);
  budget_ = nullptr;
  bytes_ = 0;
}

HtmlParseBudget::Grant HtmlParseBudget::take(std::size_t bytes) {
  std::mutex m;
  std::condition_variable cv;
  std::optional<Grant> got;
  // The callback may run on this thread before take_then returns. The predicate on `got` still
  // ends the wait, whichever thread sets it.
  take_then(bytes, [&](Grant g) {
    std::lock_guard lock(m);
    got.emplace(std::move(g));
    cv.notify_one();
  });
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return got.has_value(); });
  return std::move(*got);
}

HtmlParseBudget::Ticket HtmlParseBudget::take_then(std::size_t bytes, std::function<void(Grant)> then) {
  Due due;
  Ticket ticket;
  {
    std::lock_guard lock(mutex_);
    ticket = next_ticket_++;
    // Capped at capacity, so a request larger than the whole budget still fits once nothing else
    // is granted, and never blocks the queue behind it for ever.
    waiting_.push_back({ticket, std::min(bytes, capacity_), std::move(then)});
    due = due_locked();
  }
  hand_out(std::move(due));
  return ticket;
}

bool HtmlParseBudget::withdraw(Ticket ticket) {
  Due due;
  std::function<void(Grant)> dropped;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const Request& r) { return r.ticket == ticket; });
    if (it == waiting_.end()) return false;
    dropped = std::move(it->then);
    waiting_.erase(it);
    // A request at the front that did not fit held back the ones behind it.
    due = due_locked();
  }
  hand_out(std::move(due));
  return true;  // `dropped` (and what it holds) goes with no lock held
}

void HtmlParseBudget::give_back(std::size_t bytes) {
  Due due;
  {
    std::lock_guard lock(mutex_);
    granted_ -= bytes;
    due = due_locked();
  }
  hand_out(std::move(due));
}

HtmlParseBudget::Due HtmlParseBudget::due_locked() {
  Due due;
  // In order: a large request at the front keeps the smaller ones behind it waiting, so it
  // gets its turn however many small ones come.
  while (!waiting_.empty() && waiting_.front().bytes <= capacity_ - granted_) {
    granted_ += waiting_.front().bytes;
    peak_granted_ = std::max(peak_granted_, granted_);
    due.push_back(std::move(waiting_.front()));
    waiting_.pop_front();
  }
  return due;
}

void HtmlParseBudget::hand_out(Due due) {
  // Runs outside mutex_, so a callback may call give_back or take_then itself without deadlock.
  for (Request& r : due) r.then(Grant(this, r.bytes));
}

std::size_t HtmlParseBudget::granted() const {
  std::lock_guard lock(mutex_);
  return granted_;
}

std::size_t HtmlParseBudget::peak_granted() const {
  std::lock_guard lock(mutex_);
  return peak_granted_;
}

std::size_t HtmlParseBudget::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

void HtmlParseBudget::hold(std::size_t bytes) noexcept {
  const std::size_t now = held_.fetch_add(bytes) + bytes;
  std::size_t peak = peak_held_.load();
  // A failed exchange reloads peak, so racing holds leave the largest total they saw.
  while (now > peak && !peak_held_.compare_exchange_weak(peak, now)) {
  }
}

void HtmlParseBudget::unhold(std::size_t bytes) noexcept { held_.fetch_sub(bytes); }

}  // namespace rh::catalogue
