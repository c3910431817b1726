/*
 * Fetches a provider's main-page shelves from the engine and decides what an incoming provider
 * argument means. engine_main_page sends one request and throws on any failure. try_main_page
 * turns a thrown failure into text, so registry_main_page can log it or skip it.
 * registry_main_page sorts the argument into a Mode with mode_of: it returns nothing, asks once
 * for every provider, asks once for one provider, or walks the engine's provider list gathering
 * shelves.
 */
#include "catalogue/main_page.hpp"

#include <fmt/format.h>

#include <exception>
#include <map>
#include <utility>

#include "catalogue/failure_message.hpp"
#include "core/error.hpp"
#include "core/json/json.hpp"
#include "core/log.hpp"

namespace rh::catalogue {

namespace {

enum class Mode { Everyone, Nobody, Gathering, Named };

Mode mode_of(const std::optional<std::string>& provider) {
  if (!provider) return Mode::Everyone;
  const std::string& p = *provider;
  // Only these exact spellings count, so "ALL" or "NONE" falls through to Named and goes to the
  // engine as a provider name.
  if (p.empty() || p == "all" || p == "All" || p == "All Extensions") return Mode::Everyone;
  if (p == "none" || p == "None") return Mode::Nobody;
  if (p == "random" || p == "Random") return Mode::Gathering;
  return Mode::Named;
}

// The shelves, or the failure's text.
Task<std::pair<std::vector<HomePageList>, std::optional<std::string>>> try_main_page(
    extensions::EngineClient& engine, std::optional<std::string> provider, std::int32_t page) {
  std::optional<std::string> failure;
  try {
    co_return std::make_pair(co_await engine_main_page(engine, std::move(provider), page), failure);
  } catch (const std::exception& e) {
    failure = failure_message(e);
  }
  co_return std::make_pair(std::vector<HomePageList>{}, failure);
}

}  // namespace

Task<std::vector<HomePageList>> engine_main_page(extensions::EngineClient& engine,
                                                 std::optional<std::string> provider, std::int32_t page) {
  // std::map keeps its keys sorted, so "page" always precedes "provider" in the body.
  std::map<std::string, json::Value> members{{"page", json::Value(page)}};
  if (provider) members.emplace("provider", json::Value(*provider));
  const json::Value body = engine_request_body(members);
  const std::string text = co_await engine.post("/main_page", body, "Failed to fetch main page from engine: ");
  try {
    co_return json::parse<std::vector<HomePageList>>(text);
  } catch (const json::ReadError& e) {
    // The whole raw reply goes into the message, however long it is.
    throw Error(fmt::format("Failed to parse main page JSON: {}. Raw response: {}", e.what(), text));
  }
}

Task<std::vector<HomePageList>> registry_main_page(const ProviderRegistry& registry,
                                                   std::optional<std::string> provider, std::int32_t page) {
  extensions::EngineClient& engine = registry.engine();
  switch (mode_of(provider)) {
    case Mode::Nobody:
      co_return std::vector<HomePageList>{};
    case Mode::Everyone: {
      // The provider is dropped here, so "all" and the empty text both send only {"page":N}.
      auto [shelves, failure] = co_await try_main_page(engine, std::nullopt, page);
      if (failure) log::err("[ProviderRegistry] Error loading main page: {}", *failure);
      co_return std::move(shelves);
    }
    case Mode::Named: {
      // The caller's text is forwarded as it is, without name resolution.
      auto [shelves, failure] = co_await try_main_page(engine, provider, page);
      if (failure) log::err("[ProviderRegistry] Error loading main page for {}: {}", *provider, *failure);
      co_return std::move(shelves);
    }
    case Mode::Gathering:
      break;
  }
  // Gathering pass: provider after provider in the engine's order, page 1 each, silently.
  std::vector<extensions::EngineProviderInfo> providers;
  try {
    // If the provider list can't be fetched, the gathering pass yields no shelves and logs
    // nothing.
    providers = co_await engine.list_providers();
  } catch (const std::exception&) {
    co_return std::vector<HomePageList>{};
  }
  std::vector<HomePageList> gathered;
  for (const auto& p : providers) {
    if (!p.has_main_page) continue;
    // This is always page 1, whatever page was asked for, and a provider that fails is skipped
    // without a log.
    auto [shelves, failure] = co_await try_main_page(engine, p.name, 1);
    if (!failure)
      for (auto& shelf : shelves) gathered.push_back(std::move(shelf));
    // The check runs only after a provider's shelves are all added, so the result can pass the
    // limit by several: 10 shelves plus a provider with 5 gives 15, and the pass stops there.
    if (gathered.size() > kGatheredShelvesEnough) break;
  }
  co_return gathered;
}

}  // namespace rh::catalogue
