#include "extensions/engine_client.hpp"

#include <charconv>
#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "core/error.hpp"

namespace rh::extensions {

namespace {

using namespace std::chrono_literals;

constexpr auto kRequestTimeout = 35s;
constexpr auto kHealthTimeout = 15s;
constexpr int kHealthAttempts = 3;
constexpr auto kHealthRetryPause = 500ms;
// A reply larger than this is refused rather than held in memory (the engine's largest
// replies, search results of every provider, stay far below it).
constexpr std::size_t kMaxReplyBytes = std::size_t{64} << 20;

std::shared_ptr<http::Client> client_with_timeout(Runtime& runtime, std::chrono::milliseconds timeout) {
  try {
    return http::Client::create(runtime, {.request_timeout = timeout});
  } catch (const std::exception&) {
    return http::Client::create(runtime);  // the defaults, without a time-out
  }
}

// A response whose body was read as far as it could be.
struct Reply {
  int status = 0;
  std::string body;
  std::exception_ptr body_error;  // set when the body could not be read whole
};

Task<Reply> exchange(http::Client& client, http::Request request) {
  auto stream = co_await client.stream(std::move(request));
  Reply reply{.status = stream->head().status};
  try {
    while (auto chunk = co_await stream->read()) {
      if (reply.body.size() + chunk->size() > kMaxReplyBytes) {
        throw Error(fmt::format("engine reply exceeds {} bytes", kMaxReplyBytes));
      }
      reply.body += *chunk;
    }
  } catch (const http::Cancelled&) {
    throw;
  } catch (...) {
    reply.body_error = std::current_exception();
  }
  co_return reply;
}

bool is_success(int status) { return status >= 200 && status <= 299; }

// The text after an error prefix: the reply body, or nothing when it could not be read.
std::string failure_text(const Reply& reply) { return reply.body_error ? std::string() : reply.body; }

}  // namespace

std::uint16_t engine_port(const platform::Environment& env) {
  auto text = env.text(kEnginePortVariable);
  if (!text) return kDefaultEnginePort;
  unsigned value = 0;
  const char* end = text->data() + text->size();
  auto [ptr, ec] = std::from_chars(text->data(), end, value);
  if (ec != std::errc() || ptr != end || value == 0 || value > 65535) return kDefaultEnginePort;
  return static_cast<std::uint16_t>(value);
}

EngineClient::EngineClient(Runtime& runtime, std::uint16_t port, std::optional<std::filesystem::path> plugins_dir,
                           EngineSearchRoots search)
    : runtime_(runtime),
      port_(port),
      base_url_(fmt::format("http://127.0.0.1:{}", port)),
      plugins_dir_(std::move(plugins_dir)),
      search_(std::move(search)),
      client_(client_with_timeout(runtime, kRequestTimeout)),
      health_client_(client_with_timeout(runtime, kHealthTimeout)),
      start_lock_(runtime.executor()) {}

Task<bool> EngineClient::check_health() {
  for (int attempt = 1; attempt <= kHealthAttempts; ++attempt) {
    try {
      // Only the status counts; dropping the stream leaves the body unread.
      auto stream = co_await health_client_->stream(http::Request(base_url_ + "/health"));
      if (is_success(stream->head().status)) co_return true;
    } catch (const http::Cancelled&) {
      throw;
    } catch (const std::exception&) {
      // refused, reset or timed out: a failed attempt
    }
    if (attempt < kHealthAttempts) co_await sleep_for(kHealthRetryPause);
  }
  co_return false;
}

Task<std::vector<EngineProviderInfo>> EngineClient::list_providers() {
  Reply reply = co_await exchange(*client_, http::Request(base_url_ + "/providers"));
  if (reply.body_error) std::rethrow_exception(reply.body_error);
  std::vector<EngineProviderInfo> providers;
  try {
    providers = json::parse<std::vector<EngineProviderInfo>>(reply.body);
  } catch (const json::ReadError&) {
    rethrow_with("error decoding response body");
  }
  co_return providers;
}

Task<void> EngineClient::reload_extensions() {
  Reply reply = co_await exchange(*client_, http::Request("POST", base_url_ + "/reload"));
  if (!is_success(reply.status)) throw Error("Engine reload error: " + failure_text(reply));
}

Task<std::string> EngineClient::post(std::string_view path, const json::Value& body, std::string_view error_prefix) {
  http::Request request("POST", base_url_ + std::string(path));
  request.headers = {{"Content-Type", "application/json"}};
  request.body = body.dump();
  Reply reply = co_await exchange(*client_, std::move(request));
  if (!is_success(reply.status)) throw Error(std::string(error_prefix) + failure_text(reply));
  if (reply.body_error) std::rethrow_exception(reply.body_error);
  co_return std::move(reply.body);
}

std::optional<std::string> EngineClient::last_error() const {
  std::shared_lock lock(last_error_mutex_);
  return last_error_;
}

void EngineClient::set_last_error(std::optional<std::string> text) {
  std::unique_lock lock(last_error_mutex_);
  last_error_ = std::move(text);
}

}  // namespace rh::extensions
