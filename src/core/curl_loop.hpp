#pragma once
// The transfer thread of one client: a libcurl multi handle (and so one connection cache and
// one DNS cache) driven by curl_multi_poll. Other threads hand it work through a queue and
// wake it with curl_multi_wakeup; it never waits on anything but the network.

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/curl_handles.hpp"
#include "core/curl_transfer.hpp"

namespace rh::http::detail {

class TransferLoop : public std::enable_shared_from_this<TransferLoop> {
 public:
  static std::shared_ptr<TransferLoop> create();
  // Stops the thread; transfers still running fail with "HTTP client closed".
  ~TransferLoop();
  TransferLoop(const TransferLoop&) = delete;
  TransferLoop& operator=(const TransferLoop&) = delete;

  // Any thread.
  void start(std::shared_ptr<Transfer> t);
  void abort(std::shared_ptr<Transfer> t, std::exception_ptr why);
  void unpause(std::shared_ptr<Transfer> t);

 private:
  TransferLoop();
  void post(std::function<void()> work);
  void run();
  void add(const std::shared_ptr<Transfer>& t);
  void remove(const std::shared_ptr<Transfer>& t, std::exception_ptr why);
  void drain_finished();
  // Aborts stalled transfers; returns how long curl_multi_poll may wait (at most 1 s).
  int check_stalls();

  MultiHandle multi_;  // used by the transfer thread; curl_multi_wakeup from any thread

  std::mutex queue_mutex_;
  std::vector<std::function<void()>> queue_;  // guarded by queue_mutex_
  bool stopping_ = false;                     // guarded by queue_mutex_

  std::unordered_map<CURL*, std::shared_ptr<Transfer>> active_;  // transfer thread only
  std::thread thread_;
};

}  // namespace rh::http::detail
