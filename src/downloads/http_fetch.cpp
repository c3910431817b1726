/*
 * Wraps a task's HTTP steps so that failures come back as values. send_get and read_piece put each
 * awaited operation under with_timeout and then settle_op, so a caller checks Settled::error and
 * uses is_timeout to tell a time limit from other failures. The remaining helpers read a response
 * head: its status text, whether it succeeded, and where a partial answer starts.
 */
#include "downloads/http_fetch.hpp"

#include <boost/beast/http/status.hpp>

#include <fmt/format.h>

#include <charconv>

#include "core/ascii_case.hpp"
#include "core/error.hpp"

namespace rh::downloads {
namespace {

constexpr const char* kNoAnswer = "no answer from the server within the time limit";
constexpr const char* kNoData = "no data from the server within the time limit";

// Blanks around the digits are allowed. An empty string, a sign, trailing characters or a value
// beyond 64 bits gives none.
std::optional<std::uint64_t> parse_u64(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

template <class T>
Task<Settled<T>> settle_op(Task<T> op) {
  Settled<T> out;
  try {
    out.value.emplace(co_await std::move(op));
  } catch (...) {
    out.error = std::current_exception();
  }
  co_return out;
}

}  // namespace

std::string fetchable_address_or_fail(std::string_view text, std::string_view failure_prefix) {
  try {
    return fetchable_address(text);
  } catch (const std::exception& e) {
    throw DownloadFailure(fmt::format("{}{}", failure_prefix, e.what()));
  }
}

Task<Settled<std::unique_ptr<http::BodyStream>>> send_get(TaskContext& ctx, std::string url, http::Headers headers) {
  http::Request request(std::move(url));
  request.headers = std::move(headers);
  request.cancel = ctx.control.abort_token();
  // Named operands: g++ 12 may destroy temporaries of a co_await expression twice.
  auto op = ctx.manager.client().stream(std::move(request));
  std::string message = kNoAnswer;
  // The timeout wraps the stream operation and settle_op wraps the timeout, so a TimeoutError
  // carrying kNoAnswer arrives in Settled::error like any other failure.
  auto timed = with_timeout(std::move(op), ctx.manager.timings().answer_limit, std::move(message));
  auto settled = settle_op(std::move(timed));
  co_return co_await std::move(settled);
}

Task<Settled<bool>> read_piece(http::BodyStream& body, std::chrono::steady_clock::duration limit, std::string& piece) {
  auto op = body.read_into(piece);
  std::string message = kNoData;
  auto timed = with_timeout(std::move(op), limit, std::move(message));
  auto settled = settle_op(std::move(timed));
  co_return co_await std::move(settled);
}

bool is_timeout(const std::exception_ptr& e) {
  try {
    // Rethrowing is the only way to test an exception_ptr's type; any other type returns false.
    std::rethrow_exception(e);
  } catch (const TimeoutError&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::string status_text(const http::Response& head) {
  std::string reason = head.reason;
  // When the standard lookup also gives an empty phrase, the code stands alone.
  if (reason.empty()) reason = std::string(boost::beast::http::obsolete_reason(boost::beast::http::int_to_status(
      static_cast<unsigned>(head.status))));
  return reason.empty() ? std::to_string(head.status) : std::to_string(head.status) + " " + reason;
}

bool is_success(int status) { return status >= 200 && status <= 299; }

std::optional<std::uint64_t> content_range_start(const http::Response& head) {
  auto v = head.header("content-range");
  if (!v) return std::nullopt;
  std::string_view s = *v;
  constexpr std::string_view kUnit = "bytes ";
  if (s.size() < kUnit.size()) return std::nullopt;
  for (std::size_t i = 0; i < kUnit.size(); ++i) {
    if (ascii_lower(s[i]) != kUnit[i]) return std::nullopt;
  }
  s.remove_prefix(kUnit.size());
  const auto dash = s.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  return parse_u64(s.substr(0, dash));
}

}  // namespace rh::downloads
