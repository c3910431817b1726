// Waiting for parse memory up to a deadline: the grant when it comes in time, else a timeout
// that leaves nothing behind in the budget (no request left in its queue, no grant kept).

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "catalogue/html_parse_budget.hpp"
#include "catalogue/parse_grant_wait.hpp"
#include "core/error.hpp"
#include "core/runtime.hpp"

namespace rh::catalogue {
namespace {

using Clock = std::chrono::steady_clock;
using Grant = HtmlParseBudget::Grant;

// Polls until the condition holds, for a minute at most.
bool eventually(const std::function<bool()>& condition) {
  const auto until = Clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class HtmlParseBudgetWait : public ::testing::Test {
 protected:
  std::future<Grant> wait(std::size_t bytes, Clock::time_point deadline) {
    return asio::co_spawn(runtime.io(), take_grant_by(budget, bytes, deadline), asio::use_future);
  }
  std::future<Grant> wait(std::size_t bytes, Clock::duration limit) { return wait(bytes, Clock::now() + limit); }

  HtmlParseBudget budget{100};  // outlives the runtime's work
  Runtime runtime{4, 1};
};

TEST_F(HtmlParseBudgetWait, AGrantThatComesInTimeEndsTheWait) {
  std::optional<Grant> held = budget.take(100);
  auto waiting = wait(60, std::chrono::minutes(10));
  ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; }));
  held.reset();
  ASSERT_EQ(waiting.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  Grant grant = waiting.get();
  EXPECT_EQ(grant.bytes(), 60u);
  EXPECT_EQ(budget.granted(), 60u);
}

// Past its deadline the request leaves the queue: the one behind it, which fits beside what
// is held, is granted, and nothing is left waiting.
TEST_F(HtmlParseBudgetWait, PastTheDeadlineTheRequestLeavesTheQueue) {
  Grant held = budget.take(50);
  auto late = wait(80, std::chrono::seconds(1));
  auto behind = wait(30, std::chrono::minutes(10));
  ASSERT_EQ(late.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  EXPECT_THROW(late.get(), TimeoutError);
  ASSERT_EQ(behind.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  EXPECT_EQ(behind.get().bytes(), 30u);
  EXPECT_EQ(budget.waiting(), 0u);
  EXPECT_EQ(budget.granted(), 50u);
}

// The memory comes back just as the deadline comes, over and over: whichever wins, the wait
// ends once, and a grant handed out as the wait gave up goes back to the budget.
// A run may not reach that last path at all: it needs the deadline's step to try to withdraw
// the request in the moment after the budget handed the grant out and before the grant reached
// the wait's strand (a grant that reaches the strand first ends the wait as a grant). Runs
// have reached it from none to a few times in 300 rounds. What every run does check: each wait ends exactly once,
// as a grant or a timeout, and no grant is kept and no request left queued afterwards.
TEST_F(HtmlParseBudgetWait, AGrantHandedOutAsTheDeadlineComesIsGivenBack) {
  int granted = 0;
  int timed_out = 0;
  for (int i = 0; i < 300; ++i) {
    // A grant the last wait gave up goes back on the runtime, soon after that wait ended.
    ASSERT_TRUE(eventually([&] { return budget.granted() == 0; })) << "a grant was kept, round " << i;
    std::optional<Grant> held = budget.take(100);
    const auto deadline = Clock::now() + std::chrono::milliseconds(2);
    auto waiting = wait(100, deadline);
    std::this_thread::sleep_until(deadline + std::chrono::microseconds(50 * (i % 5) - 100));
    held.reset();
    ASSERT_EQ(waiting.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    try {
      Grant grant = waiting.get();
      EXPECT_EQ(grant.bytes(), 100u);
      ++granted;
    } catch (const TimeoutError&) {
      ++timed_out;
    }
  }
  EXPECT_EQ(granted + timed_out, 300);
  EXPECT_TRUE(eventually([&] { return budget.granted() == 0; })) << "a grant was kept";
  EXPECT_EQ(budget.waiting(), 0u);
  // The budget still serves.
  EXPECT_EQ(wait(100, std::chrono::minutes(10)).get().bytes(), 100u);
}

}  // namespace
}  // namespace rh::catalogue
