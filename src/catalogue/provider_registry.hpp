#pragma once
// ProviderRegistry: the one front through which the catalogue commands reach the extension
// engine for provider data (search, main page, title details, stream links). It holds the
// shared EngineClient and PluginManager and nothing else; it is immutable, needs no lock, and
// every per-provider search task keeps its own reference to it.
//
// Provider names arrive from the front-end as free text. resolve_provider_name maps a requested
// name onto the exact name of a provider the engine lists at that moment, or leaves it as it
// is when nothing fits:
//
//   auto name = co_await resolve_provider_name(registry->engine(), std::string("sample java"));
//   // "Sample Java" when the engine lists it
//
// Engine request bodies are JSON objects with their keys in ascending byte order
// (engine_request_body builds them that way).

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/value.hpp"
#include "core/runtime.hpp"
#include "extensions/engine_client.hpp"
#include "extensions/plugin_manager.hpp"

namespace rh::catalogue {

// The product's own web host. Providers whose main_url contains it (a plain, case-sensitive
// substring test) are reached by resolution only through exact-name and alphanumeric-name
// equality, never by the prefix rule.
inline constexpr std::string_view kOwnWebHost = "reelharbour.app";

class ProviderRegistry {
 public:
  ProviderRegistry(std::shared_ptr<extensions::EngineClient> engine,
                   std::shared_ptr<const extensions::PluginManager> plugins);
  // Releases the engine reference first, then the plugin manager's.
  ~ProviderRegistry();
  ProviderRegistry(const ProviderRegistry&) = delete;
  ProviderRegistry& operator=(const ProviderRegistry&) = delete;

  // The engine connection (base URL, shared HTTP client with its 35-second limit).
  extensions::EngineClient& engine() const noexcept { return *engine_; }
  const std::shared_ptr<extensions::EngineClient>& engine_ptr() const noexcept { return engine_; }
  // The plugins folder and the plugin client.
  const extensions::PluginManager& plugins() const noexcept { return *plugins_; }
  const std::shared_ptr<const extensions::PluginManager>& plugins_ptr() const noexcept { return plugins_; }

 private:
  std::shared_ptr<extensions::EngineClient> engine_;
  std::shared_ptr<const extensions::PluginManager> plugins_;
};

// The registry of the start-up hook, over the same engine client and plugin manager that go
// into AppState.
std::shared_ptr<const ProviderRegistry> create_provider_registry(
    std::shared_ptr<extensions::EngineClient> engine, std::shared_ptr<const extensions::PluginManager> plugins);

// True for the names that resolution hands back untouched without asking the engine: the
// empty text, "random", "none", "all" and "All" (exact bytes).
bool is_reserved_provider_name(std::string_view requested);

// Resolution against a given provider list (engine order): reserved names unchanged; then the
// providers off the product's own web host by ASCII-case-insensitive name, then by normalised
// name (equal, or one form beginning with the other); then every provider by ASCII-case-
// insensitive name, then by alphanumeric form; else `requested` unchanged.
std::string resolve_provider_name_among(std::string_view requested,
                                        const std::vector<extensions::EngineProviderInfo>& providers);

// Resolution against the engine's provider list of the moment (one GET /providers unless the
// name is reserved). Absent in, absent out. Never fails and never starts the engine: a list
// that cannot be fetched counts as empty, so the name comes back unchanged.
Task<std::optional<std::string>> resolve_provider_name(extensions::EngineClient& engine,
                                                       std::optional<std::string> requested);

// An engine request body: a JSON object holding `members` with the keys in ascending byte
// order.
json::Value engine_request_body(const std::map<std::string, json::Value>& members);

}  // namespace rh::catalogue
