#pragma once
// The engine's start lock: an asynchronous mutex without data. A task that waits for it is
// suspended, not its thread; waiting tasks get it in the order they asked. Built on a
// thread-safe channel with room for one message: holding the lock is having put the message
// in, releasing it is taking the message out (which lets the next waiting sender in).

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/system/error_code.hpp>

#include "core/runtime.hpp"

namespace rh::extensions {

class StartLock {
 public:
  // Releases the lock when it goes out of scope.
  class Guard {
   public:
    explicit Guard(StartLock* lock) : lock_(lock) {}
    Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      if (lock_) lock_->release();
    }

   private:
    StartLock* lock_;
  };

  explicit StartLock(asio::any_io_executor executor) : channel_(std::move(executor), 1) {}

  // Waits until the lock is free and takes it. Cancelling the wait leaves the lock untouched.
  Task<Guard> acquire() {
    co_await channel_.async_send(boost::system::error_code{}, asio::use_awaitable);
    co_return Guard(this);
  }

  // Whether some task holds the lock at this moment.
  bool held() const { return channel_.ready(); }

 private:
  void release() {
    channel_.try_receive([](boost::system::error_code) {});
  }

  asio::experimental::concurrent_channel<void(boost::system::error_code)> channel_;
};

}  // namespace rh::extensions
