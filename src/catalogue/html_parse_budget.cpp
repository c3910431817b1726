#include "catalogue/html_parse_budget.hpp"

#include <algorithm>
#include <optional>

namespace rh::catalogue {

HtmlParseBudget& HtmlParseBudget::shared() {
  static HtmlParseBudget budget(kSharedCapacity);
  return budget;
}

HtmlParseBudget::Grant& HtmlParseBudget::Grant::operator=(Grant&& other) noexcept {
  if (this != &other) {
    release();
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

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
  take_then(bytes, [&](Grant g) {
    std::lock_guard lock(m);
    got.emplace(std::move(g));
    cv.notify_one();
  });
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return got.has_value(); });
  return std::move(*got);
}

void HtmlParseBudget::take_then(std::size_t bytes, std::function<void(Grant)> then) {
  Due due;
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back({std::min(bytes, capacity_), std::move(then)});
    due = due_locked();
  }
  hand_out(std::move(due));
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
  while (now > peak && !peak_held_.compare_exchange_weak(peak, now)) {
  }
}

void HtmlParseBudget::unhold(std::size_t bytes) noexcept { held_.fetch_sub(bytes); }

}  // namespace rh::catalogue
