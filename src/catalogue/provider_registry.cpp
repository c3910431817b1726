/*
 * Holds the shared engine client and plugin manager, and resolves free-text provider names against
 * the engine's list. Resolution tries looser and looser matches, first only among providers off
 * the own web host, then among all of them. Within each step the first provider in engine order
 * wins. engine_request_body builds request bodies from a sorted map.
 */
#include "catalogue/provider_registry.hpp"

#include <exception>
#include <utility>

#include "core/name_matching.hpp"

namespace rh::catalogue {

ProviderRegistry::ProviderRegistry(std::shared_ptr<extensions::EngineClient> engine,
                                   std::shared_ptr<const extensions::PluginManager> plugins)
    : engine_(std::move(engine)), plugins_(std::move(plugins)) {}

ProviderRegistry::~ProviderRegistry() {
  // Without these resets the members would be destroyed in reverse declaration order, plugins_
  // before engine_.
  engine_.reset();
  plugins_.reset();
}

std::shared_ptr<const ProviderRegistry> create_provider_registry(
    std::shared_ptr<extensions::EngineClient> engine, std::shared_ptr<const extensions::PluginManager> plugins) {
  return std::make_shared<const ProviderRegistry>(std::move(engine), std::move(plugins));
}

bool is_reserved_provider_name(std::string_view requested) {
  // These are exact bytes, so "Random" and "None" are not reserved here and go through resolution
  // like any other name.
  return requested.empty() || requested == "random" || requested == "none" || requested == "all" ||
         requested == "All";
}

namespace {

bool begins_with(std::string_view text, std::string_view prefix) {
  // substr clamps to the text's length, so a prefix longer than the text never matches.
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string resolve_provider_name_among(std::string_view requested,
                                        const std::vector<extensions::EngineProviderInfo>& providers) {
  if (is_reserved_provider_name(requested)) return std::string(requested);

  // The site list: providers not served from the product's own web host, in engine order.
  std::vector<const extensions::EngineProviderInfo*> site;
  for (const auto& p : providers)
    if (p.main_url.find(kOwnWebHost) == std::string::npos) site.push_back(&p);

  for (const auto* p : site)
    if (names::equals_ignoring_ascii_case(p->name, requested)) return p->name;

  const std::string wanted = names::normalize_provider_name(requested);
  // An empty normalised form would be a prefix of every name and match the first provider, so it
  // is skipped.
  if (!wanted.empty()) {
    for (const auto* p : site) {
      const std::string form = names::normalize_provider_name(p->name);
      // The prefix test works both ways, and the first match in engine order wins. A short request
      // can therefore pick an earlier provider whose form merely begins with it.
      if (form == wanted || begins_with(form, wanted) || begins_with(wanted, form)) return p->name;
    }
  }

  // This step looks at every provider, including own-host ones, which the prefix rule never
  // reaches.
  for (const auto& p : providers)
    if (names::equals_ignoring_ascii_case(p.name, requested)) return p.name;

  const std::string alnum = names::keep_alphanumeric(requested);
  for (const auto& p : providers)
    if (names::keep_alphanumeric(p.name) == alnum) return p.name;

  // If nothing matches, the name goes back unchanged for the engine to reject or accept.
  return std::string(requested);
}

Task<std::optional<std::string>> resolve_provider_name(extensions::EngineClient& engine,
                                                       std::optional<std::string> requested) {
  if (!requested) co_return std::nullopt;
  if (is_reserved_provider_name(*requested)) co_return requested;
  std::vector<extensions::EngineProviderInfo> providers;
  try {
    // Any failure leaves providers empty, and then only a reserved name or the unchanged text can
    // come back.
    providers = co_await engine.list_providers();
  } catch (const std::exception&) {
    // An unavailable list counts as empty: the name comes back unchanged.
  }
  co_return resolve_provider_name_among(*requested, providers);
}

json::Value engine_request_body(const std::map<std::string, json::Value>& members) {
  json::Value body = json::Value::object();
  // Members are visited in the map's ascending key order.
  for (const auto& [key, value] : members) body[key] = value;
  return body;
}

}  // namespace rh::catalogue
