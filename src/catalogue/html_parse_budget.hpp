#pragma once
// The memory every HTML parse of the program may hold at once, shared out in turn.
//
// A parse takes a grant of the most it may ever hold (its page's bound) before it starts and
// keeps within it; at the end of the parse the grant shrinks to what the tree holds, and it is
// given back with the document. Grants are handed out first come, first served, as long as the
// budget has room: ordinary pages, whose grants are small, parse side by side, and a page
// whose grant needs most of the budget waits until the parses before it have given theirs
// back. A parse never waits once it runs, so no two parses can wait on each other; a thread
// that holds a grant (a document it still reads) must not wait for a second one.
// take() waits as long as it takes. A caller with a time limit asks with take_then() and
// withdraws the request when its time is up (parse_grant_wait.hpp does both): a withdrawn
// request is never granted, and the ones behind it go on in turn.
//
//   HtmlParseBudget::Grant grant = HtmlParseBudget::shared().take(bytes);  // may wait

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace rh::catalogue {

class HtmlParseBudget {
 public:
  // What all parses of the program hold together at most.
  static constexpr std::size_t kSharedCapacity = std::size_t{1} << 30;

  explicit HtmlParseBudget(std::size_t capacity) : capacity_(capacity) {}
  HtmlParseBudget(const HtmlParseBudget&) = delete;
  HtmlParseBudget& operator=(const HtmlParseBudget&) = delete;

  // The budget of every parse in the program.
  static HtmlParseBudget& shared();

  // A share of the budget, given back when it is destroyed.
  class Grant {
   public:
    Grant() = default;
    Grant(Grant&& other) noexcept
        : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
    Grant& operator=(Grant&& other) noexcept;
    ~Grant() { release(); }

    std::size_t bytes() const noexcept { return bytes_; }
    HtmlParseBudget* budget() const noexcept { return budget_; }
    // Gives back all but `bytes` of the grant (nothing when it holds no more).
    void shrink_to(std::size_t bytes);

   private:
    friend class HtmlParseBudget;
    Grant(HtmlParseBudget* budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {}
    void release();
    HtmlParseBudget* budget_ = nullptr;
    std::size_t bytes_ = 0;
  };

  // A grant of min(bytes, capacity()), once every earlier request has been granted and the
  // budget has room; the calling thread waits until then.
  Grant take(std::size_t bytes);
  // Names one request of take_then.
  using Ticket = std::uint64_t;
  // The same without a thread waiting: `then` gets the grant when it is due, on this thread
  // (before take_then returns) or on the one whose grant or withdrawal made room. It must not
  // throw.
  Ticket take_then(std::size_t bytes, std::function<void(Grant)> then);
  // Takes a request that has not been granted off the queue: its `then` is never called, and
  // the requests behind it that now fit are granted. False when it was withdrawn before, or
  // granted already: its `then` has run or is running, and the grant it gets is the caller's
  // to keep or to give back.
  bool withdraw(Ticket ticket);

  std::size_t capacity() const noexcept { return capacity_; }
  // Bytes granted now, and the most granted at once so far.
  std::size_t granted() const;
  std::size_t peak_granted() const;
  // Requests not granted yet.
  std::size_t waiting() const;

  // What the parses' arenas hold from the system, as they report it (see HtmlParseArena), now
  // and at its most so far.
  void hold(std::size_t bytes) noexcept;
  void unhold(std::size_t bytes) noexcept;
  std::size_t held() const noexcept { return held_.load(); }
  std::size_t peak_held() const noexcept { return peak_held_.load(); }

 private:
  struct Request {
    Ticket ticket;
    std::size_t bytes;
    std::function<void(Grant)> then;  // called without the lock held
  };
  using Due = std::vector<Request>;
  void give_back(std::size_t bytes);
  // Takes off the queue, and counts as granted, the requests at its front that fit.
  Due due_locked();
  void hand_out(Due due);

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::size_t granted_ = 0;       // mutex_
  std::size_t peak_granted_ = 0;  // mutex_
  std::deque<Request> waiting_;   // mutex_, in the order they came
  Ticket next_ticket_ = 0;        // mutex_
  std::atomic<std::size_t> held_{0};
  std::atomic<std::size_t> peak_held_{0};
};

}  // namespace rh::catalogue
