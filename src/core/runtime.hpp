#pragma once
// The asynchronous runtime: one io_context driven by one worker thread per core (at least
// two), a separate pool for blocking work (file dialogs, process waits, big file I/O), and two
// background lanes for bulk transfers (downloads): one for their tasks and one for their disk
// work, each an io_context of its own on a few threads. A download at full speed hands its
// executor thousands of completions a second and its disk a write every millisecond; on the
// lanes these never queue with the stream proxy's and the commands' work. The lanes run at the
// program's own priority: on a busy machine a nicer thread waits long for every wake-up, and a
// download hands each batch across several threads. One more thread runs the database's
// statements, one at a time, as its connection takes them.
// One Runtime is created at start-up and handed to whoever needs it.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/error.hpp"

namespace rh {

namespace asio = boost::asio;
template <class T = void>
using Task = asio::awaitable<T>;

class Runtime {
 public:
  // workers == 0: one per core, at least two. blocking_threads == 0: at least four.
  // Each background lane has two threads.
  explicit Runtime(unsigned workers = 0, unsigned blocking_threads = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io() noexcept { return io_; }
  asio::any_io_executor executor() noexcept { return io_.get_executor(); }
  asio::thread_pool& blocking_pool() noexcept { return blocking_; }
  // The background lane for tasks, and the one for their blocking disk work (run_blocking_on).
  asio::any_io_executor background_executor() noexcept { return background_.executor(); }
  asio::any_io_executor background_disk_executor() noexcept { return background_disk_.executor(); }
  // One thread for the database's statements (run_blocking_on). The connection takes one
  // statement at a time anyway; on one thread its pages stay in that core's cache, where the
  // blocking pool would hand each statement to whichever idle thread has waited longest.
  asio::any_io_executor database_executor() noexcept { return database_.executor(); }
  unsigned worker_count() const noexcept { return static_cast<unsigned>(workers_.size()); }

  // Starts a task that nobody awaits. An exception escaping it is logged with the tag.
  template <class T>
  void spawn(Task<T> task, std::string tag = "[Runtime]") {
    asio::co_spawn(io_, std::move(task), [tag = std::move(tag)](std::exception_ptr e, auto&&...) {
      if (e) report_detached_failure(tag, e);
    });
  }
  void spawn(std::function<Task<void>()> make, std::string tag = "[Runtime]") {
    spawn(make(), std::move(tag));
  }
  // The same on the background lane.
  template <class T>
  void spawn_background(Task<T> task, std::string tag = "[Runtime]") {
    asio::co_spawn(background_.executor(), std::move(task), [tag = std::move(tag)](std::exception_ptr e, auto&&...) {
      if (e) report_detached_failure(tag, e);
    });
  }

  // Runs a task and blocks the calling thread (never a worker) until it finishes.
  template <class T>
  T block_on(Task<T> task) {
    return asio::co_spawn(io_, std::move(task), asio::use_future).get();
  }

  // Stops the workers and joins them; the destructor does the same.
  void stop();

  static void report_detached_failure(const std::string& tag, std::exception_ptr e);

 private:
  // An io_context run by its own threads until stopped.
  class Lane {
   public:
    explicit Lane(unsigned threads);
    asio::any_io_executor executor() noexcept { return io_.get_executor(); }
    void stop();

   private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::vector<std::thread> threads_;
  };

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  Lane background_{2};
  Lane background_disk_{2};
  Lane database_{1};
  asio::thread_pool blocking_;
  std::vector<std::thread> workers_;
};

// Runs f() on `pool` (an executor whose threads may block) and resumes the awaiting task on
// its own executor with the result (or the exception f threw).
template <class Executor, class F>
auto run_blocking_on(Executor pool, F f) -> Task<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  using Slot = std::optional<std::conditional_t<std::is_void_v<R>, bool, R>>;
  // A plain handler, not a coroutine: f and its result live in the posted function objects.
  Slot result = co_await asio::async_initiate<decltype(asio::use_awaitable),
                                              void(std::exception_ptr, Slot)>(
      [pool](auto handler, F fn) {
        asio::post(pool, [handler = std::move(handler), fn = std::move(fn)]() mutable {
          std::exception_ptr error;
          Slot value;
          try {
            if constexpr (std::is_void_v<R>) {
              fn();
              value.emplace(true);
            } else {
              value.emplace(fn());
            }
          } catch (...) {
            error = std::current_exception();
          }
          auto ex = asio::get_associated_executor(handler);
          asio::post(ex, [handler = std::move(handler), error, value = std::move(value)]() mutable {
            std::move(handler)(error, std::move(value));
          });
        });
      },
      asio::use_awaitable, std::move(f));
  if constexpr (!std::is_void_v<R>) co_return std::move(*result);
}

// Runs f() on the runtime's blocking pool (run_blocking_on).
template <class F>
auto run_blocking(Runtime& rt, F f) -> Task<std::invoke_result_t<F>> {
  return run_blocking_on(rt.blocking_pool().get_executor(), std::move(f));
}

// Suspends the current task for a while.
Task<void> sleep_for(std::chrono::steady_clock::duration d);

namespace detail {
// Runs op and hands back its value or its exception, so that a failure counts as finishing
// (awaitable operator|| would otherwise keep waiting for the timer).
template <class T>
Task<std::pair<std::exception_ptr, std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>>>
settle(Task<T> op) {
  using Slot = std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>;
  std::exception_ptr error;
  Slot value;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(op);
      value.emplace(true);
    } else {
      value.emplace(co_await std::move(op));
    }
  } catch (...) {
    error = std::current_exception();
  }
  co_return std::make_pair(error, std::move(value));
}
}  // namespace detail

// Runs op with a time limit. When the limit is reached first, op is cancelled and a
// TimeoutError with the given message is thrown; when op fails first, its error is thrown.
template <class T>
Task<T> with_timeout(Task<T> op, std::chrono::steady_clock::duration limit,
                     std::string message = "operation timed out") {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  // Named operands: g++ 12 may destroy temporaries of a co_await expression twice.
  auto work = detail::settle(std::move(op));
  auto deadline = timer.async_wait(asio::use_awaitable);
  auto r = co_await (std::move(work) || std::move(deadline));
  if (r.index() == 1) throw TimeoutError(message);
  auto settled = std::get<0>(std::move(r));
  if (settled.first) std::rethrow_exception(settled.first);
  if constexpr (!std::is_void_v<T>) co_return std::move(*settled.second);
}

// A signal that cancels every operation bound to it (downloads, streamed bodies).
// Thread-safe: cancel() may be called from any thread.
class CancelToken {
 public:
  bool cancelled() const noexcept { return state_->cancelled.load(); }
  void cancel();
  // Registers a callback run (once) on cancel; runs at once if already cancelled.
  void on_cancel(std::function<void()> f);

 private:
  struct State {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::vector<std::function<void()>> callbacks;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace rh
