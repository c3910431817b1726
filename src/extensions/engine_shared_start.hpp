#pragma once
// One engine start shared by every caller that needs the engine while it is being started.
// The first caller runs the start; callers that come while it runs wait for its outcome
// instead of queueing a start of their own behind it. When the runner is cancelled before its
// start has an outcome, its waiters are told so and one of them runs the next start.
//
//   bool up = co_await shared.join_or_run([&] { return start_under_lock(engine); });

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/runtime.hpp"

namespace rh::extensions {

class SharedStart {
 public:
  // Whether a start runs at this moment.
  bool running() const {
    std::lock_guard lock(mutex_);
    return flight_ != nullptr;
  }

  // How many callers wait for the start in progress.
  std::size_t waiting() const {
    std::lock_guard lock(mutex_);
    return flight_ ? flight_->waiters.size() : 0;
  }

  // Waits for the start in progress, or runs `start()` (a callable giving Task<bool>) as the
  // start the callers share. Every caller gets the outcome of the start it waited for.
  template <class F>
  Task<bool> join_or_run(F start) {
    auto executor = co_await asio::this_coro::executor;
    for (;;) {
      std::shared_ptr<Channel> wait;
      std::shared_ptr<Flight> mine;
      {
        std::lock_guard lock(mutex_);
        if (flight_) {
          wait = std::make_shared<Channel>(executor, 1);
          flight_->waiters.push_back(wait);
        } else {
          mine = flight_ = std::make_shared<Flight>();
        }
      }
      if (wait) {
        const std::optional<bool> outcome = co_await wait->async_receive(asio::use_awaitable);
        if (outcome) co_return *outcome;
        continue;  // its runner gave up before the end: start again
      }
      Landing landing(*this, std::move(mine));
      auto starting = start();  // named: g++ 12 may destroy a co_await operand's temporaries twice
      const bool result = co_await std::move(starting);
      landing.outcome = result;
      co_return result;
    }
  }

 private:
  using Channel = asio::experimental::concurrent_channel<void(boost::system::error_code, std::optional<bool>)>;

  struct Flight {
    std::vector<std::shared_ptr<Channel>> waiters;  // guarded by SharedStart::mutex_
  };

  // Ends the runner's flight however the runner leaves (result, failure or cancellation).
  struct Landing {
    Landing(SharedStart& shared, std::shared_ptr<Flight> flight) : shared(shared), flight(std::move(flight)) {}
    Landing(const Landing&) = delete;
    Landing& operator=(const Landing&) = delete;
    ~Landing() { shared.finish(flight, outcome); }

    SharedStart& shared;
    std::shared_ptr<Flight> flight;
    std::optional<bool> outcome;  // nothing: the start ended without an outcome
  };

  void finish(const std::shared_ptr<Flight>& flight, std::optional<bool> outcome) {
    std::vector<std::shared_ptr<Channel>> waiters;
    {
      std::lock_guard lock(mutex_);
      if (flight_ == flight) flight_.reset();
      waiters.swap(flight->waiters);
    }
    // Each channel has room for the one message, so sending never blocks; a waiter that was
    // cancelled meanwhile simply never reads it. A runtime that is being destroyed ends the
    // runner's frame and the waiters' pending receives in an order of its own: nothing is
    // sent then, since completing a receive would hand a waiter's frame to that runtime.
    for (const auto& waiter : waiters) {
      if (!runtime_stopped(*waiter)) waiter->try_send(boost::system::error_code{}, outcome);
    }
  }

  static bool runtime_stopped(Channel& channel) {
    const auto executor = channel.get_executor();
    const auto* io = executor.target<asio::io_context::executor_type>();
    return io != nullptr && io->context().stopped();
  }

  mutable std::mutex mutex_;
  std::shared_ptr<Flight> flight_;  // guarded by mutex_; the start in progress, if any
};

}  // namespace rh::extensions
