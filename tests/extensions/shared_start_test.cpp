// The shared engine start when the runtime goes away under it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/runtime.hpp"
#include "extensions/engine_shared_start.hpp"

namespace rh::extensions {
namespace {

bool eventually(const auto& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A start that never ends on its own, with callers waiting on it, is dropped with the runtime:
// the runner's frame and the waiters' frames go with the runtime's queues, and nothing the
// shared start keeps refers to the runtime afterwards.
TEST(SharedStart, RuntimeDestroyedWhileCallersWaitOnAStart) {
  for (int round = 0; round < 3; ++round) {
    auto shared = std::make_unique<SharedStart>();
    auto runtime = std::make_unique<Runtime>(2, 1);
    std::atomic<int> answered{0};
    const auto caller = [&]() -> Task<void> {
      co_await shared->join_or_run([]() -> Task<bool> {
        co_await sleep_for(std::chrono::hours(1));
        co_return true;
      });
      ++answered;
    };
    for (int i = 0; i < 4; ++i) runtime->spawn(caller());
    ASSERT_TRUE(eventually([&] { return shared->waiting() == 3; }));

    runtime.reset();
    EXPECT_FALSE(shared->running());
    EXPECT_EQ(shared->waiting(), 0u);
    shared.reset();
    EXPECT_EQ(answered.load(), 0);
  }
}

}  // namespace
}  // namespace rh::extensions
