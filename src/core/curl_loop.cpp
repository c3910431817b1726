/*
 * Drives all of one client's libcurl transfers on a single thread. Public calls only queue a
 * lambda and wake the poll. The thread runs the queued work, lets libcurl make progress, completes
 * finished transfers, aborts stalled ones and polls again. active_ maps each easy handle to its
 * Transfer and is touched only on that thread.
 */
#include "core/curl_loop.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "core/error.hpp"

namespace rh::http::detail {

std::shared_ptr<TransferLoop> TransferLoop::create() {
  ensure_curl_initialised();
  std::shared_ptr<TransferLoop> loop(new TransferLoop());
  // The thread holds a raw pointer; the destructor joins the thread before any member goes away.
  loop->thread_ = std::thread([raw = loop.get()] { raw->run(); });
  return loop;
}

TransferLoop::TransferLoop() : multi_(curl_multi_init()) {
  if (!multi_) throw Error("libcurl could not create a transfer handle");
}

TransferLoop::~TransferLoop() {
  {
    std::lock_guard lock(queue_mutex_);
    stopping_ = true;
  }
  // Wakes curl_multi_poll so that run sees stopping_ without waiting out its time-out.
  curl_multi_wakeup(multi_.get());
  if (thread_.joinable()) thread_.join();
}

void TransferLoop::post(std::function<void()> work) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(work));
  }
  curl_multi_wakeup(multi_.get());
}

void TransferLoop::start(std::shared_ptr<Transfer> t) {
  t->set_loop(weak_from_this());
  post([this, t = std::move(t)] { add(t); });
}

void TransferLoop::abort(std::shared_ptr<Transfer> t, std::exception_ptr why) {
  post([this, t = std::move(t), why = std::move(why)] { remove(t, why); });
}

void TransferLoop::unpause(std::shared_ptr<Transfer> t) {
  post([this, t = std::move(t)] {
    // Skipped when the transfer has already finished or been removed.
    if (active_.count(t->easy()) && t->take_unpause()) curl_easy_pause(t->easy(), CURLPAUSE_CONT);
  });
}

void TransferLoop::add(const std::shared_ptr<Transfer>& t) {
  CURLMcode rc = curl_multi_add_handle(multi_.get(), t->easy());
  if (rc != CURLM_OK) {
    // A handle that libcurl refuses is failed at once and never enters active_.
    t->fail(std::make_exception_ptr(Error(curl_multi_strerror(rc))));
    return;
  }
  t->mark_started();
  active_.emplace(t->easy(), t);
}

void TransferLoop::remove(const std::shared_ptr<Transfer>& t, std::exception_ptr why) {
  auto it = active_.find(t->easy());
  if (it != active_.end()) {
    curl_multi_remove_handle(multi_.get(), t->easy());
    active_.erase(it);
  }
  // fail is called even when the handle was not active.
  t->fail(std::move(why));
}

void TransferLoop::drain_finished() {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    CURL* easy = msg->easy_handle;
    CURLcode code = msg->data.result;
    auto it = active_.find(easy);
    if (it == active_.end()) continue;
    auto t = std::move(it->second);
    active_.erase(it);
    curl_multi_remove_handle(multi_.get(), easy);
    t->complete(code);
  }
}

int TransferLoop::check_stalls() {
  using namespace std::chrono;
  auto now = steady_clock::now();
  // Example: with a deadline 250.4 ms away, the wait becomes 251 ms. The value is truncated and
  // then 1 is added, so the poll wakes just after the deadline rather than just before it. The
  // wait is capped at 1 s.
  milliseconds wait{1000};
  std::vector<std::shared_ptr<Transfer>> stalled;
  for (auto& [easy, t] : active_) {
    auto deadline = t->stall_deadline();
    if (!deadline) continue;
    // Stalled transfers are collected first, because remove erases from active_ and would break
    // this loop.
    if (*deadline <= now) stalled.push_back(t);
    else wait = std::min(wait, duration_cast<milliseconds>(*deadline - now) + milliseconds{1});
  }
  for (auto& t : stalled) {
    remove(t, std::make_exception_ptr(TimeoutError(
                  fmt::format("Transfer stalled: no data received for {} ms", t->stall_limit().count()))));
  }
  return static_cast<int>(wait.count());
}

void TransferLoop::run() {
  std::vector<std::function<void()>> work;
  for (;;) {
    bool stop = false;
    {
      std::lock_guard lock(queue_mutex_);
      work.swap(queue_);
      stop = stopping_;
    }
    // Work runs outside the lock and before stop is checked, so everything queued before
    // destruction still runs.
    for (auto& w : work) w();
    work.clear();
    if (stop) break;
    int running = 0;
    curl_multi_perform(multi_.get(), &running);
    drain_finished();
    int wait_ms = check_stalls();
    curl_multi_poll(multi_.get(), nullptr, 0, wait_ms, nullptr);
  }
  auto closed = std::make_exception_ptr(Error("HTTP client closed"));
  for (auto& [easy, t] : active_) {
    curl_multi_remove_handle(multi_.get(), easy);
    t->fail(closed);
  }
  active_.clear();
}

}  // namespace rh::http::detail
