#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <utility>

#include "core/runtime.hpp"
#include "support/busy_workers.hpp"

using namespace std::chrono_literals;

namespace rh {
namespace {

TEST(Runtime, RunsTasksOnAtLeastTwoWorkers) {
  Runtime rt;
  EXPECT_GE(rt.worker_count(), 2u);
  int v = rt.block_on([]() -> Task<int> { co_return 41 + 1; }());
  EXPECT_EQ(v, 42);
}

TEST(Runtime, TimeoutCancelsTheSlowOperation) {
  Runtime rt;
  auto slow = []() -> Task<int> {
    co_await sleep_for(10s);
    co_return 1;
  };
  EXPECT_THROW(rt.block_on(with_timeout(slow(), 20ms, "too slow")), TimeoutError);
  EXPECT_EQ(rt.block_on(with_timeout([]() -> Task<int> { co_return 7; }(), 60s)), 7);
}

TEST(Runtime, TimeoutPassesOnAnEarlyFailureAtOnce) {
  Runtime rt;
  auto failing = []() -> Task<int> {
    throw Error("refused");
    co_return 0;
  };
  try {
    rt.block_on(with_timeout(failing(), 1h, "too slow"));
    FAIL() << "no error";
  } catch (const TimeoutError&) {
    FAIL() << "the failure was reported as a time-out";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "refused");
  }
}

TEST(Runtime, BlockingWorkResumesOnTheRuntime) {
  Runtime rt;
  auto main_id = std::this_thread::get_id();
  auto task = [&]() -> Task<bool> {
    auto id = co_await run_blocking(rt, [] { return std::this_thread::get_id(); });
    co_return id != main_id;
  };
  EXPECT_TRUE(rt.block_on(task()));
  auto failing = [&]() -> Task<void> {
    co_await run_blocking(rt, []() -> int { throw Error("disk gone"); });
  };
  EXPECT_THROW(rt.block_on(failing()), Error);
}

TEST(Runtime, DetachedTasksRunAndFailuresDoNotEscape) {
  std::atomic<int> n{0};  // declared first: it outlives the runtime's workers
  Runtime rt;
  // The counter is a parameter, not a capture: a coroutine lambda's captures die with the
  // temporary closure, while its parameters live in the coroutine frame.
  auto bump = [](std::atomic<int>& counter) -> Task<void> {
    ++counter;
    co_return;
  };
  for (int i = 0; i < 100; ++i) rt.spawn(bump(n));
  rt.spawn([]() -> Task<void> { throw Error("boom"); co_return; }(), "[Test]");
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (n < 100 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(n.load(), 100);
}

TEST(Errors, ChainFormatsAsMessageColonCause) {
  try {
    try {
      try {
        throw std::runtime_error("connection refused");
      } catch (...) {
        rethrow_with("request failed");
      }
    } catch (...) {
      rethrow_with("Failed to load media");
    }
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Failed to load media: request failed: connection refused");
    EXPECT_EQ(e.message(), "Failed to load media");
  }
}

TEST(CancelTokenTest, CallbacksRunOnceAndLateOnesAtOnce) {
  CancelToken t;
  int calls = 0;
  t.on_cancel([&] { ++calls; });
  t.cancel();
  t.cancel();
  EXPECT_EQ(calls, 1);
  t.on_cancel([&] { ++calls; });
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(t.cancelled());
}

int own_niceness() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

// Background work (downloads) goes on while every worker of the runtime is busy, and its
// threads, for tasks and for disk work alike, run at the program's own priority: a nicer
// thread gets a fraction of a processor on a busy machine and waits long for every wake-up,
// so a download chained through several of them fell far behind a plain `curl -o`.
TEST(Runtime, BackgroundLanesRunApartFromTheWorkersAtTheProgramsPriority) {
  Runtime rt{2, 2};
  test::BusyWorkers busy(rt);

  struct Seen {
    int task_niceness = 0;
    int disk_niceness = 0;
  };
  std::promise<Seen> seen;
  auto background = [&rt, &seen]() -> Task<void> {
    Seen s;
    s.task_niceness = own_niceness();
    auto disk = run_blocking_on(rt.background_disk_executor(), [] { return own_niceness(); });
    s.disk_niceness = co_await std::move(disk);
    co_await sleep_for(1ms);  // the lane's timers fire without a worker
    seen.set_value(s);
  };
  rt.spawn_background(background(), "[test]");
  auto result = seen.get_future();
  const bool finished = result.wait_for(120s) == std::future_status::ready;
  busy.release();
  ASSERT_TRUE(finished) << "background work waited for the runtime's workers";
  const Seen s = result.get();
  EXPECT_EQ(s.task_niceness, own_niceness());
  EXPECT_EQ(s.disk_niceness, own_niceness());
}

// Statements go to one thread of their own: they never wait behind folder walks or dialogs that
// fill the blocking pool, and each runs where the last one left the database's pages.
TEST(Runtime, DatabaseWorkRunsOnOneThreadApartFromTheBlockingPool) {
  Runtime rt{2, 2};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  for (int i = 0; i < 2; ++i) asio::post(rt.blocking_pool(), [released] { released.wait(); });

  auto statements = [&rt]() -> Task<std::pair<std::thread::id, std::thread::id>> {
    auto first = run_blocking_on(rt.database_executor(), [] { return std::this_thread::get_id(); });
    const std::thread::id a = co_await std::move(first);
    auto second = run_blocking_on(rt.database_executor(), [] { return std::this_thread::get_id(); });
    const std::thread::id b = co_await std::move(second);
    co_return std::pair{a, b};
  };
  auto ran = asio::co_spawn(rt.executor(), statements(), asio::use_future);
  const bool finished = ran.wait_for(120s) == std::future_status::ready;
  release.set_value();
  ASSERT_TRUE(finished) << "database work waited for the blocking pool";
  const auto [a, b] = ran.get();
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace rh
