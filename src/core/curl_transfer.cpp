/*
 * Drives one libcurl easy handle for a Transfer. The constructor points the header and write
 * callbacks at this object. on_header builds header blocks until the final response's block ends,
 * and deliver_head then publishes that head into the shared State. on_body appends body bytes,
 * applies the body cap and, in stream mode, pauses the transfer when the reader's buffer is full.
 * complete or fail settles the outcome once. Changes a streaming reader waits for go through
 * notify, which bumps the generation and runs the stored waiter outside the lock.
 */
#include "core/curl_transfer.hpp"

#include <boost/beast/core/string.hpp>

#include <algorithm>
#include <charconv>

#include "core/curl_loop.hpp"

namespace rh::http::detail {
namespace {

// Strips blanks and tabs at the front, and also CR and LF at the back, so both a raw header line
// and a value come out bare.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// "HTTP/1.1 404 Not Found" -> 404 and "Not Found".
void parse_status_line(std::string_view line, Response& out) {
  auto sp = line.find(' ');
  if (sp == std::string_view::npos) return;
  std::string_view rest = line.substr(sp + 1);
  int status = 0;
  // from_chars stops at the first non-digit: for "404 Not Found" status is 404 and end points at "
  // Not Found", which trim turns into the reason.
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), status);
  // Without a number, `out` keeps status 0, and deliver_head later takes the code from libcurl
  // instead.
  if (ec != std::errc()) return;
  out.status = status;
  out.reason = std::string(trim(std::string_view(end, rest.data() + rest.size() - end)));
}

}  // namespace

std::exception_ptr curl_error(CURLcode code, const char* detail) {
  // libcurl's detailed buffer text wins when it is non-empty; otherwise the generic text for the
  // code is used.
  std::string text = (detail && *detail) ? std::string(detail) : curl_easy_strerror(code);
  if (code == CURLE_OPERATION_TIMEDOUT) return std::make_exception_ptr(TimeoutError(text));
  return std::make_exception_ptr(Error(text));
}

Transfer::Transfer(const ClientOptions& options, Request request, Mode mode)
    : options_(options),
      request_(std::move(request)),
      mode_(mode),
      follow_(request_.follow_redirects.value_or(options.follow_redirects)),
      easy_(curl_easy_init()) {
  if (!easy_) throw Error("libcurl could not create a request handle");
  configure();
  // The error buffer lives inside this object, so complete can read the text libcurl wrote there
  // after a failure.
  curl_easy_setopt(easy_.get(), CURLOPT_ERRORBUFFER, errbuf_);
  curl_easy_setopt(easy_.get(), CURLOPT_HEADERFUNCTION, &Transfer::header_callback);
  // `this` is the user data; the static trampolines cast it back, so the object must stay alive
  // while the handle can still call them.
  curl_easy_setopt(easy_.get(), CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_.get(), CURLOPT_WRITEFUNCTION, &Transfer::write_callback);
  curl_easy_setopt(easy_.get(), CURLOPT_WRITEDATA, this);
}

std::size_t Transfer::header_callback(char* data, std::size_t size, std::size_t n, void* self) {
  // libcurl hands over size * n bytes, and returning any other count makes it fail the transfer.
  return static_cast<Transfer*>(self)->on_header(std::string_view(data, size * n));
}

std::size_t Transfer::write_callback(char* data, std::size_t size, std::size_t n, void* self) {
  return static_cast<Transfer*>(self)->on_body(data, size * n);
}

void Transfer::mark_started() { last_progress_ = std::chrono::steady_clock::now(); }

std::optional<std::chrono::steady_clock::time_point> Transfer::stall_deadline() const {
  // Example: with a 30 s limit and a last byte at time t, the deadline is t + 30 s. A paused
  // transfer has no deadline, because it is waiting for its reader.
  if (!options_.stall_timeout || paused_) return std::nullopt;
  return last_progress_ + *options_.stall_timeout;
}

std::size_t Transfer::on_header(std::string_view raw) {
  // Every header line counts as progress for the stall deadline, even one that is not kept.
  last_progress_ = std::chrono::steady_clock::now();
  // Trailers after the body, and anything once the head has gone out, are not kept.
  if (head_delivered_) return raw.size();
  std::string_view line = raw;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

  // Each status line starts a fresh block, which drops the headers of an interim response or a
  // followed redirect.
  if (line.substr(0, 5) == "HTTP/") {  // a new response: an interim one or a redirect came before
    pending_head_ = Response{};
    saw_location_ = false;
    parse_status_line(line, pending_head_);
  } else if (line.empty()) {
    // The end of one header block. libcurl goes on after an interim (1xx) response and after
    // a redirect it follows; anything else is the final response.
    int cls = pending_head_.status / 100;
    // Example: "100 Continue" (class 1), or a 301 with Location while following, means another
    // block comes. A 304 without Location, or any 3xx with following off, is final.
    bool more = cls == 1 || (follow_ && cls == 3 && saw_location_);
    if (!more) deliver_head();
  } else if ((line.front() == ' ' || line.front() == '\t') && !pending_head_.headers.empty()) {
    // A continuation line is joined to the previous value with a single space.
    auto& last = pending_head_.headers.back().value;  // obsolete line folding
    last += ' ';
    last += trim(line);
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view name = line.substr(0, colon);
    if (boost::beast::iequals(name, "location")) saw_location_ = true;
    // Names keep the case they arrived in; lines without a colon are dropped.
    pending_head_.headers.push_back({std::string(name), std::string(trim(line.substr(colon + 1)))});
  }
  return raw.size();
}

void Transfer::deliver_head() {
  head_delivered_ = true;
  // Status 0 means no status line was parsed, so libcurl's own response code is used.
  if (pending_head_.status == 0) {
    long code = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &code);
    pending_head_.status = static_cast<int>(code);
  }
  char* url = nullptr;
  curl_easy_getinfo(easy_.get(), CURLINFO_EFFECTIVE_URL, &url);
  // The effective URL after redirects, falling back to the requested URL when libcurl gives none.
  pending_head_.url = url ? url : request_.url;

  // Stays -1 when the length is unknown, which skips the reservation below.
  curl_off_t length = -1;
  curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);

  std::unique_lock lock(mutex_);
  state_.head = std::move(pending_head_);
  state_.head_ready = true;
  if (mode_ == Mode::whole && length > 0) {
    // One allocation for the body when its length is announced (within the cap).
    auto want = static_cast<std::uint64_t>(length);
    want = std::min<std::uint64_t>(want, request_.max_body.value_or(want));
    // Example: an announced 1 GiB with max_body of 10 MiB reserves 10 MiB; with no cap, the
    // reservation stops at 256 MiB.
    state_.buffer.reserve(std::min<std::uint64_t>(want, std::uint64_t{256} << 20));
  }
  // Whole mode wakes no one here: send only acts once the transfer has finished.
  if (mode_ == Mode::stream) notify(lock);
}

std::size_t Transfer::on_body(const char* data, std::size_t n) {
  if (!head_delivered_) deliver_head();
  // A chunk that would cross the cap is refused whole. Example: with a cap of 100, 90 bytes
  // received and 20 more arriving, the request fails.
  if (request_.max_body && received_ + n > *request_.max_body) {
    own_error_ = std::make_exception_ptr(
        Error(fmt::format("response body exceeds {} bytes", *request_.max_body)));
    return 0;  // libcurl stops the transfer with a write error; complete() reports ours
  }
  std::unique_lock lock(mutex_);
  // The check runs before appending, so the buffer can pass stream_buffer by one chunk. The floor
  // of 1 still lets one chunk in when stream_buffer is 0.
  if (mode_ == Mode::stream && state_.buffer.size() >= std::max<std::size_t>(1, request_.stream_buffer)) {
    state_.paused = paused_ = true;  // libcurl keeps these bytes and offers them again on resume
    return CURL_WRITEFUNC_PAUSE;
  }
  // Only accepted bytes count as progress; refused (paused) ones do not.
  last_progress_ = std::chrono::steady_clock::now();
  received_ += n;
  state_.buffer.append(data, n);
  state_.peak_buffered = std::max(state_.peak_buffered, state_.buffer.size());
  if (mode_ == Mode::stream) notify(lock);
  return n;
}

void Transfer::complete(CURLcode code) {
  // The body-cap error takes precedence over the write error libcurl reports for the refused
  // chunk.
  std::exception_ptr error = own_error_;
  if (!error && code != CURLE_OK) error = curl_error(code, errbuf_);
  // A successful transfer always publishes a head, even when no final header block was recognised.
  if (!error && !head_delivered_) deliver_head();
  std::unique_lock lock(mutex_);
  // Whichever of complete and fail runs first decides the outcome; a later call is ignored.
  if (state_.finished) return;
  state_.finished = true;
  state_.error = error;
  notify(lock);
}

void Transfer::fail(std::exception_ptr why) {
  std::unique_lock lock(mutex_);
  if (state_.finished) return;
  state_.finished = true;
  state_.error = std::move(why);
  notify(lock);
}

bool Transfer::take_unpause() {
  paused_ = false;
  last_progress_ = std::chrono::steady_clock::now();  // waiting for the reader was no stall
  std::lock_guard lock(mutex_);
  state_.unpause_requested = false;
  // Clearing unpause_requested lets the next read ask for a resume again.
  return std::exchange(state_.paused, false);
}

void Transfer::request_abort(const std::string& why) {
  // An ended transfer needs no abort, and this keeps dropped streams cheap.
  if (locked([](State& s) { return s.finished; })) return;
  // Nothing happens once the loop is gone.
  if (auto loop = loop_.lock()) loop->abort(shared_from_this(), std::make_exception_ptr(Cancelled(why)));
}

void Transfer::request_unpause() {
  if (auto loop = loop_.lock()) loop->unpause(shared_from_this());
}

void Transfer::wait(std::uint64_t seen, std::function<void()> waiter) {
  std::unique_lock lock(mutex_);
  // A change made after the reader took its snapshot would otherwise be missed, so the waiter runs
  // at once, outside the lock.
  if (state_.generation != seen) {
    lock.unlock();
    waiter();
    return;
  }
  // Only one waiter is stored; a new one replaces the old.
  state_.waiter = std::move(waiter);
}

void Transfer::notify(std::unique_lock<std::mutex>& lock) {
  ++state_.generation;
  // The waiter is taken out before unlocking, so it runs at most once and may re-enter locked()
  // without deadlock.
  auto waiter = std::exchange(state_.waiter, nullptr);
  lock.unlock();
  if (waiter) waiter();
}


}  // namespace rh::http::detail
