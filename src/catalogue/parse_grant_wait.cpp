#include "catalogue/parse_grant_wait.hpp"

#include <exception>
#include <memory>
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/error.hpp"

namespace rh::catalogue {

namespace {

using Grant = HtmlParseBudget::Grant;

// One wait. Its steps run on its own strand, one at a time, so of the grant and the deadline
// exactly one ends the wait: the other finds it over (a grant that comes too late is dropped
// here, which gives it back).
template <class Handler>
class GrantWait : public std::enable_shared_from_this<GrantWait<Handler>> {
 public:
  GrantWait(Handler handler, HtmlParseBudget& budget)
      : handler_(std::move(handler)),
        budget_(budget),
        strand_(asio::make_strand(asio::get_associated_executor(handler_))),
        timer_(strand_) {}

  void start(std::size_t bytes, std::chrono::steady_clock::time_point deadline) {
    asio::dispatch(strand_, [self = this->shared_from_this(), bytes, deadline] {
      // `then` may run before take_then returns, or on any thread later: it goes through the
      // strand, so the ticket is known by the time anything looks at it.
      self->ticket_ = self->budget_.take_then(bytes, [self](Grant grant) {
        asio::post(self->strand_, [self, grant = std::move(grant)]() mutable { self->granted(std::move(grant)); });
      });
      self->timer_.expires_at(deadline);
      self->timer_.async_wait([self](const boost::system::error_code& ec) {
        if (!ec) self->expired();
      });
    });
  }

 private:
  void granted(Grant grant) {
    if (over_) return;  // too late: `grant` goes back as it goes out of scope
    timer_.cancel();
    finish(nullptr, std::move(grant));
  }

  void expired() {
    if (over_) return;
    // False when the grant was handed out meanwhile: it is on its way here and goes back.
    budget_.withdraw(ticket_);
    finish(std::make_exception_ptr(TimeoutError("no parse memory for the page within the time limit")), Grant{});
  }

  void finish(std::exception_ptr error, Grant grant) {
    over_ = true;
    auto ex = asio::get_associated_executor(handler_);
    asio::post(ex, [handler = std::move(handler_), error, grant = std::move(grant)]() mutable {
      std::move(handler)(error, std::move(grant));
    });
  }

  Handler handler_;
  HtmlParseBudget& budget_;
  asio::strand<asio::associated_executor_t<Handler>> strand_;
  asio::steady_timer timer_;                // on strand_
  HtmlParseBudget::Ticket ticket_ = 0;      // strand_
  bool over_ = false;                       // strand_
};

}  // namespace

Task<Grant> take_grant_by(HtmlParseBudget& budget, std::size_t bytes, std::chrono::steady_clock::time_point deadline) {
  return asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, Grant)>(
      [&budget, bytes, deadline](auto handler) {
        auto wait = std::make_shared<GrantWait<decltype(handler)>>(std::move(handler), budget);
        wait->start(bytes, deadline);
      },
      asio::use_awaitable);
}

}  // namespace rh::catalogue
