/*
 * Starts and stops the runtime's threads and implements its non-template parts: timed sleep,
 * failure logging and the cancel token's callback list.
 */
#include "core/runtime.hpp"

#include <algorithm>

#include "core/log.hpp"

namespace rh {

namespace {

void join_all(std::vector<std::thread>& threads) {
  for (auto& t : threads) {
    // A thread cannot join itself, so when stop runs on one of these threads, that one is detached
    // instead.
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
    else if (t.joinable()) t.detach();
  }
  threads.clear();
}

}  // namespace

// The work guard keeps io_.run from returning while the queue is empty.
Runtime::Lane::Lane(unsigned threads) : guard_(asio::make_work_guard(io_)) {
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([this] { io_.run(); });
  }
}

void Runtime::Lane::stop() {
  // Dropping the guard and then stopping the context makes run return even with handlers still
  // queued.
  guard_.reset();
  io_.stop();
  join_all(threads_);
}

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : guard_(asio::make_work_guard(io_)),
      blocking_(blocking_threads ? blocking_threads : std::max(4u, std::thread::hardware_concurrency())) {
  if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    workers_.emplace_back([this] { io_.run(); });
  }
}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
  guard_.reset();
  io_.stop();
  join_all(workers_);
  background_.stop();
  background_disk_.stop();
  database_.stop();
  blocking_.stop();
  blocking_.join();
}

void Runtime::report_detached_failure(const std::string& tag, std::exception_ptr e) {
  log::err("{} task failed: {}", tag, describe(e));
}

Task<void> sleep_for(std::chrono::steady_clock::duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

void CancelToken::cancel() {
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard lock(state_->mutex);
    // Only the first cancel takes the callbacks; they run after the lock is released, so a
    // callback may use this token without deadlock.
    if (state_->cancelled.exchange(true)) return;
    callbacks.swap(state_->callbacks);
  }
  for (auto& f : callbacks) f();
}

void CancelToken::on_cancel(std::function<void()> f) {
  {
    std::lock_guard lock(state_->mutex);
    // This check uses the same mutex as cancel's swap, so a callback is either stored before the
    // swap or run at once below.
    if (!state_->cancelled.load()) {
      state_->callbacks.push_back(std::move(f));
      return;
    }
  }
  f();
}

}  // namespace rh
