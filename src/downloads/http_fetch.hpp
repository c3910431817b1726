#pragma once
// The requests of a download task: a GET whose status line must arrive within the answer
// limit (else it counts as a connection failure), aborted at once when a Pause or Cancel is
// sent, and the pieces of its body, each awaited with a limit of its own.

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/http_client.hpp"
#include "downloads/download_request.hpp"
#include "downloads/download_task.hpp"

namespace rh::downloads {

// fetchable_address (download_request.hpp), failing the download with `failure_prefix`
// followed by what is wrong: no retry mends an address that cannot be fetched.
std::string fetchable_address_or_fail(std::string_view text, std::string_view failure_prefix);

// The outcome of an awaited step: its value, or the exception it ended with.
template <class T>
struct Settled {
  std::exception_ptr error;
  std::optional<T> value;
};

// Sends a GET of `url` (a fetchable_address) with `headers` through the manager's client and
// waits for the final answer's status line, at most the answer limit. Never throws.
Task<Settled<std::unique_ptr<http::BodyStream>>> send_get(TaskContext& ctx, std::string url, http::Headers headers);

// The next piece of the body into `piece` (false at the body's end), waited for at most
// `limit`. Never throws; a limit that passes is a TimeoutError. A task that reads every piece
// into the same string allocates nothing per piece (BodyStream::read_into).
Task<Settled<bool>> read_piece(http::BodyStream& body, std::chrono::steady_clock::duration limit, std::string& piece);

// True when the exception is a TimeoutError.
bool is_timeout(const std::exception_ptr& e);

// "404 Not Found": the code and the reason phrase (the standard one when the server sent none).
std::string status_text(const http::Response& head);

bool is_success(int status);

// The first byte position of a 206 answer's Content-Range ("bytes 1000-1499/1500" gives 1000).
std::optional<std::uint64_t> content_range_start(const http::Response& head);

}  // namespace rh::downloads
