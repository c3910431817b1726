#include "core/http_client.hpp"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/curl_loop.hpp"
#include "core/curl_transfer.hpp"

namespace rh::http {
namespace {

using detail::Transfer;

// Waits until the transfer's state moves past generation `seen`. Cancelling the wait aborts the
// transfer; the wait then ends when the transfer thread has taken it down.
Task<void> wait_for_change(const std::shared_ptr<Transfer>& t, std::uint64_t seen) {
  // A named initiation: g++ 12 destroys a lambda temporary inside a co_await expression twice.
  auto initiate = [transfer = t.get(), seen](auto handler) {
    auto slot = asio::get_associated_cancellation_slot(handler);
    if (slot.is_connected()) {
      slot.assign([weak = transfer->weak_from_this()](asio::cancellation_type) {
        if (auto strong = weak.lock()) strong->request_abort("request cancelled");
      });
    }
    // Completion goes through the task's own executor, whichever thread wakes it. The handler
    // is move-only; the waiter is called at most once.
    auto ex = asio::get_associated_executor(handler);
    auto shared = std::make_shared<decltype(handler)>(std::move(handler));
    transfer->wait(seen, [ex, shared] { asio::post(ex, std::move(*shared)); });
  };
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(initiate, asio::use_awaitable);
}

// Aborts the transfer when the task that owns it goes away before it is done (cancelled,
// failed, or its frame destroyed).
class AbortUnlessReleased {
 public:
  explicit AbortUnlessReleased(std::shared_ptr<Transfer> t) : transfer_(std::move(t)) {}
  AbortUnlessReleased(const AbortUnlessReleased&) = delete;
  AbortUnlessReleased& operator=(const AbortUnlessReleased&) = delete;
  ~AbortUnlessReleased() {
    if (transfer_) transfer_->request_abort("request cancelled");
  }
  void release() { transfer_.reset(); }

 private:
  std::shared_ptr<Transfer> transfer_;
};

bool is_cancellation(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Cancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

std::shared_ptr<Client> Client::create(Runtime& /*runtime*/, ClientOptions options) {
  return std::shared_ptr<Client>(new Client(std::move(options)));
}

Client::Client(ClientOptions options)
    : options_(std::move(options)), loop_(detail::TransferLoop::create()) {}

Client::~Client() = default;

std::shared_ptr<Transfer> Client::begin(Request request, bool streaming) {
  std::optional<CancelToken> token = request.cancel;
  auto t = std::make_shared<Transfer>(options_, std::move(request),
                                      streaming ? detail::Mode::stream : detail::Mode::whole);
  loop_->start(t);
  if (token) {
    token->on_cancel([weak = std::weak_ptr<Transfer>(t)] {
      if (auto strong = weak.lock()) strong->request_abort("request cancelled");
    });
  }
  return t;
}

Task<Response> Client::send(Request request) {
  auto t = begin(std::move(request), false);
  AbortUnlessReleased guard(t);
  for (;;) {
    std::uint64_t seen = 0;
    std::optional<Response> done;
    std::exception_ptr error;
    t->locked([&](Transfer::State& s) {
      seen = s.generation;
      if (!s.finished) return;
      error = s.error;
      if (error) return;
      done = std::move(s.head);
      done->body = std::move(s.buffer);
    });
    if (error) {
      guard.release();
      std::rethrow_exception(error);
    }
    if (done) {
      guard.release();
      co_return std::move(*done);
    }
    co_await wait_for_change(t, seen);
  }
}

Task<std::unique_ptr<BodyStream>> Client::stream(Request request) {
  auto t = begin(std::move(request), true);
  AbortUnlessReleased guard(t);
  for (;;) {
    std::uint64_t seen = 0;
    bool ready = false;
    std::exception_ptr error;
    t->locked([&](Transfer::State& s) {
      seen = s.generation;
      error = s.error;
      ready = s.head_ready;
    });
    // Once the head is in, the caller gets it even when the transfer failed in the meantime
    // (a reset or a cap mid-body): the failure comes with the body, from read(). Only an abort
    // the caller asked for still ends the call itself.
    if (error && (!ready || is_cancellation(error))) {
      guard.release();
      std::rethrow_exception(error);
    }
    if (ready) {
      guard.release();
      co_return std::make_unique<BodyStream>(std::move(t));
    }
    co_await wait_for_change(t, seen);
  }
}

BodyStream::BodyStream(std::shared_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {
  head_ = transfer_->locked([](Transfer::State& s) { return s.head; });
}

BodyStream::~BodyStream() { transfer_->request_abort("body stream dropped"); }

std::size_t BodyStream::peak_buffered() const {
  return transfer_->locked([](Transfer::State& s) { return s.peak_buffered; });
}

Task<bool> BodyStream::read_into(std::string& out) {
  out.clear();
  for (;;) {
    std::uint64_t seen = 0;
    bool taken = false;
    bool ended = false;
    bool resume = false;
    std::exception_ptr error;
    transfer_->locked([&](Transfer::State& s) {
      seen = s.generation;
      if (!s.buffer.empty()) {
        out.swap(s.buffer);  // the transfer keeps appending into the reader's emptied storage
        taken = true;
        if (s.paused && !s.unpause_requested) resume = s.unpause_requested = true;
        return;
      }
      ended = s.finished;
      error = s.error;
    });
    if (resume) transfer_->request_unpause();
    if (taken) co_return true;
    if (error) std::rethrow_exception(error);
    if (ended) co_return false;
    co_await wait_for_change(transfer_, seen);
  }
}

Task<std::optional<std::string>> BodyStream::read() {
  std::string chunk;
  auto read = read_into(chunk);  // named: g++ 12 and co_await temporaries
  if (!co_await std::move(read)) co_return std::nullopt;
  co_return chunk;
}

}  // namespace rh::http
