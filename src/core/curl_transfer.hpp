#pragma once
// One request in flight. It is built on the caller's thread, driven by libcurl on the
// client's transfer thread (the callbacks and the "transfer thread" methods below), and read
// by the awaiting task through the shared State under the mutex. Every change a reader may
// wait for bumps State::generation and wakes the one stored waiter.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/curl_handles.hpp"
#include "core/http_types.hpp"

namespace rh::http::detail {

class TransferLoop;

enum class Mode {
  whole,   // the body is collected and handed over when the transfer ends
  stream,  // the body is handed over as it arrives; the transfer pauses when the reader lags
};

class Transfer : public std::enable_shared_from_this<Transfer> {
 public:
  struct State {
    std::uint64_t generation = 0;  // bumped on every change below
    bool head_ready = false;       // status and headers of the final response are in `head`
    Response head;                 // body left empty
    std::string buffer;            // stream: bytes not yet read; whole: the body so far
    bool finished = false;         // no more bytes will come
    std::exception_ptr error;      // why it finished, if it failed
    bool paused = false;           // the write callback refused data: buffer full
    bool unpause_requested = false;
    std::size_t peak_buffered = 0;
    // The reader waiting for a change. Calling it only posts the reader's completion to the
    // reader's executor, so it may be called on any thread.
    std::function<void()> waiter;
  };

  // Throws rh::Error for a request that cannot be sent (bad header, bad method).
  Transfer(const ClientOptions& options, Request request, Mode mode);

  CURL* easy() const noexcept { return easy_.get(); }

  // Called once by the loop before the transfer starts.
  void set_loop(std::weak_ptr<TransferLoop> loop) { loop_ = std::move(loop); }

  // ---- transfer thread ----
  // When the transfer counts as stalled if nothing arrives before; none while it waits for its
  // reader or when the client has no stall time-out.
  std::optional<std::chrono::steady_clock::time_point> stall_deadline() const;
  Duration stall_limit() const { return options_.stall_timeout.value_or(Duration{}); }
  void mark_started();
  // libcurl reported the end (the handle is already out of the multi handle).
  void complete(CURLcode code);
  // Ended without libcurl's word: aborted, or could not be started. No-op once finished.
  void fail(std::exception_ptr why);
  // Clears the paused flag; true when the transfer was paused and should be resumed.
  bool take_unpause();

  // ---- any thread ----
  // Asks the transfer thread to abort the transfer with Cancelled(why). Safe after the end.
  void request_abort(const std::string& why);
  // Asks the transfer thread to resume a paused transfer (the reader made room).
  void request_unpause();

  // Runs f(State&) under the lock.
  template <class F>
  auto locked(F&& f) {
    std::lock_guard lock(mutex_);
    return f(state_);
  }
  // Stores the waiter, or calls it at once when the generation moved past `seen`.
  void wait(std::uint64_t seen, std::function<void()> waiter);

 private:
  static std::size_t header_callback(char* data, std::size_t size, std::size_t n, void* self);
  static std::size_t write_callback(char* data, std::size_t size, std::size_t n, void* self);
  std::size_t on_header(std::string_view line);
  std::size_t on_body(const char* data, std::size_t n);
  void deliver_head();
  void notify(std::unique_lock<std::mutex>& lock);
  void configure();  // request and client options onto the easy handle

  // Fixed after construction.
  const ClientOptions options_;
  const Request request_;
  const Mode mode_;
  const bool follow_;
  Slist header_list_;
  std::string noproxy_;
  std::weak_ptr<TransferLoop> loop_;  // set by the loop before the transfer starts

  // Transfer thread only.
  Response pending_head_;        // the header block being received
  bool saw_location_ = false;    // the block carries a Location header
  bool head_delivered_ = false;
  std::uint64_t received_ = 0;   // body bytes accepted
  std::exception_ptr own_error_; // our reason to stop the transfer (body cap)
  std::chrono::steady_clock::time_point last_progress_;  // last byte, start or resume
  bool paused_ = false;          // mirror of State::paused for the transfer thread
  char errbuf_[CURL_ERROR_SIZE] = {};

  std::mutex mutex_;
  State state_;  // guarded by mutex_

  // Last, so it is cleaned up first: it points at the header list and the error buffer.
  EasyHandle easy_;
};

// The rh::Error for a libcurl result: TimeoutError for time-outs, Error otherwise, with
// libcurl's detailed text when it gave one.
std::exception_ptr curl_error(CURLcode code, const char* detail);

}  // namespace rh::http::detail
