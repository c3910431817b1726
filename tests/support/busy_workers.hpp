#pragma once
// Holds every worker of a runtime busy, as long-running commands or a flood of small
// completions would, until released (or destroyed): what must go on meanwhile has to run
// somewhere else.
//
//   BusyWorkers busy(runtime);   // returns once every worker is held
//   ...                          // what must not need a worker
//   busy.release();

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "core/runtime.hpp"

namespace rh::test {

class BusyWorkers {
 public:
  // Throws when the workers are not all held within two minutes (a worker that never frees).
  explicit BusyWorkers(Runtime& runtime) : released_(release_.get_future().share()) {
    for (unsigned i = 0; i < runtime.worker_count(); ++i) {
      asio::post(runtime.io(), [holding = holding_, released = released_] {
        ++*holding;
        released.wait();
      });
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (holding_->load() < runtime.worker_count()) {
      if (std::chrono::steady_clock::now() >= until) {
        release();
        throw std::runtime_error("BusyWorkers: the runtime's workers were not all free within two minutes");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~BusyWorkers() { release(); }
  BusyWorkers(const BusyWorkers&) = delete;
  BusyWorkers& operator=(const BusyWorkers&) = delete;

  void release() {
    if (!released_flag_.exchange(true)) release_.set_value();
  }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_;
  std::shared_ptr<std::atomic<unsigned>> holding_ = std::make_shared<std::atomic<unsigned>>(0);
  std::atomic<bool> released_flag_{false};
};

}  // namespace rh::test
