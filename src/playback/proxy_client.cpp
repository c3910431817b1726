#include "playback/proxy_client.hpp"

#include "core/http_client.hpp"

namespace rh::playback {

namespace {

class ClientUpstreamResponse final : public UpstreamResponse {
 public:
  explicit ClientUpstreamResponse(std::unique_ptr<http::BodyStream> body) : body_(std::move(body)) {}

  unsigned status() const override { return static_cast<unsigned>(body_->head().status); }

  std::optional<std::string> header(std::string_view name) const override { return body_->head().header(name); }

  Task<std::string_view> next_chunk() override {
    auto read = body_->read_into(chunk_);  // named: g++ 12 and co_await temporaries
    if (!co_await std::move(read)) co_return std::string_view{};
    co_return std::string_view(chunk_);
  }

 private:
  std::unique_ptr<http::BodyStream> body_;
  // The piece handed out last, valid until the next call; its storage is handed back to the
  // transfer by that call, so relaying allocates nothing per piece.
  std::string chunk_;
};

}  // namespace

std::shared_ptr<http::Client> make_proxy_client(Runtime& runtime) {
  // Sources often serve streams with broken certificate chains; everything else stays at the
  // client's defaults (no user agent, no time-outs, redirects followed over http and https,
  // bodies passed on as sent).
  return http::Client::create(runtime, http::ClientOptions{.verify_certificates = false});
}

Task<std::unique_ptr<UpstreamResponse>> open_upstream(http::Client& client, UpstreamRequest request) {
  http::Request r;
  r.url = std::move(request.url);
  for (auto& [name, value] : request.headers) r.headers.push_back({std::move(name), std::move(value)});
  auto body = co_await client.stream(std::move(r));
  co_return std::make_unique<ClientUpstreamResponse>(std::move(body));
}

}  // namespace rh::playback
