/*
 * Asks the engine for one title and turns every failure into one rh::Error whose message starts
 * with "Failed to load media: ".
 */
#include "catalogue/title_loading.hpp"

#include <exception>
#include <optional>
#include <utility>

#include "catalogue/failure_message.hpp"
#include "core/error.hpp"
#include "extensions/engine_process.hpp"

namespace rh::catalogue {

Task<LoadResponse> load_media(const ProviderRegistry& registry, std::string provider, std::string url) {
  extensions::EngineClient& engine = registry.engine();
  try {
    co_await extensions::ensure_running(engine);  // a dead engine shows as a failed request below
  } catch (const std::exception&) {
  }
  // Falls back to the provider name as given when it does not resolve.
  std::optional<std::string> resolved = co_await resolve_provider_name(engine, provider);
  const json::Value body = engine_request_body(
      {{"provider", json::Value(resolved.value_or(provider))}, {"url", json::Value(url)}});

  std::string failure;
  try {
    const std::string text = co_await engine.post("/load", body, "Engine load error: ");
    try {
      co_return json::parse<LoadResponse>(text);
    } catch (const json::ReadError& e) {
      failure = fmt::format("Failed to parse load JSON: {}. Raw response: {}", e.what(), text);
    }
  } catch (const std::exception& e) {
    failure = failure_message(e);
  }
  throw Error("Failed to load media: " + failure);
}

}  // namespace rh::catalogue
