/*
 * Asks the engine for a title's stream links. It tries to start the engine, resolves the provider
 * name, posts "data" and "provider" to /load_links, then logs and returns each decoded link. A
 * failed request or an undecodable reply ends in one Error that carries the collected message.
 */
#include "catalogue/stream_links.hpp"

#include <exception>
#include <optional>
#include <utility>

#include "catalogue/failure_message.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "extensions/engine_process.hpp"

namespace rh::catalogue {

Task<std::vector<ExtractorLink>> load_links(const ProviderRegistry& registry, std::string provider,
                                            std::string data) {
  extensions::EngineClient& engine = registry.engine();
  try {
    co_await extensions::ensure_running(engine);  // a dead engine shows as a failed request below
  } catch (const std::exception&) {
  }
  // When resolution gives no name, the provider string as passed is sent.
  const std::string name = (co_await resolve_provider_name(engine, provider)).value_or(provider);
  const json::Value body = engine_request_body({{"data", json::Value(data)}, {"provider", json::Value(name)}});

  std::string failure;
  try {
    const std::string text = co_await engine.post("/load_links", body, "Engine load_links error: ");
    std::optional<std::vector<ExtractorLink>> links;
    try {
      links = json::parse<std::vector<ExtractorLink>>(text);
    } catch (const json::ReadError& e) {
      failure = fmt::format("Failed to parse load_links JSON: {}. Raw response: {}", e.what(), text);
    }
    // links is empty only when parsing failed, which leads on to the throw below with the parse
    // message.
    if (links) {
      log::out("[load_links] Extracted {} stream links for provider '{}'", links->size(), name);
      for (std::size_t i = 0; i < links->size(); ++i) {
        const ExtractorLink& link = (*links)[i];
        log::out("[load_links] #{}: name='{}', quality={}, is_m3u8={}, url='{}'", i, link.name,
                 json::enum_name(link.quality), link.is_m3u8, link.url);
      }
      co_return std::move(*links);
    }
  } catch (const std::exception& e) {
    failure = failure_message(e);
  }
  // Reached only after a failure has been recorded, so a request failure or a parse failure always
  // throws instead of returning an empty list.
  throw Error("Failed to extract links: " + failure);
}

}  // namespace rh::catalogue
