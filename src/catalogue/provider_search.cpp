/*
 * Runs searches through the extension engine. registry_search makes one POST /search, with or
 * without a provider, and turns a failure into a logged empty list. search_media_multi trims the
 * query and builds a provider list, either the given one or the engine's providers matched to
 * installed packages. It then starts one detached task per provider, all sharing a channel
 * buffered for exactly one message each, and puts the answers back in list order whatever order
 * they arrive in. The items collected are grouped by api_name and interleaved. The white space
 * helpers decode UTF-8 with ICU.
 */
#include "catalogue/provider_search.hpp"

#include "core/unicode_text.hpp"

#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <utility>

#include "catalogue/failure_message.hpp"
#include "core/http_client.hpp"
#include "core/log.hpp"
#include "extensions/engine_process.hpp"
#include "extensions/installed_packages.hpp"
#include "core/name_matching.hpp"

namespace rh::catalogue {

namespace {


// The byte offset just past the leading white space, and the one where trailing white space
// starts.
std::pair<std::size_t, std::size_t> blank_edges(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  // U8_NEXT decodes one code point and moves `next` past it; a malformed sequence gives a negative
  // c, which stops the scan, so invalid bytes count as not blank.
  while (begin < length) {
    int32_t next = begin;
    UChar32 c = 0;
    U8_NEXT(bytes, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  int32_t end = length;
  // The backward scan stops at `begin`, so text that is all white space gives begin == end and
  // never end < begin; U8_PREV moves `prev` back to the start of the previous code point.
  while (end > begin) {
    int32_t prev = end;
    UChar32 c = 0;
    U8_PREV(bytes, 0, prev, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = prev;
  }
  // Example: U+3000 (three bytes in UTF-8), then "x", then a space gives {3, 4}.
  return {static_cast<std::size_t>(begin), static_cast<std::size_t>(end)};
}

using Items = std::vector<SearchResponse>;

// What one provider task hands back: its place in the provider list and its items.
struct Finished {
  // The provider's position in the name list, used by the receiver to put answers back in that
  // order.
  std::size_t index = 0;
  Items items;
};
using FinishedChannel = asio::experimental::concurrent_channel<void(boost::system::error_code, Finished)>;

// One provider of a multi-provider search, run to its end whether or not anyone still waits.
Task<void> multi_provider_task(std::shared_ptr<const ProviderRegistry> registry, std::string query,
                               std::string provider, std::size_t index, std::shared_ptr<FinishedChannel> done,
                               std::chrono::steady_clock::duration limit) {
  // Starts with the index and no items, so every path below, including a failure, sends exactly
  // one message.
  Finished finished{index, {}};
  try {
    try {
      auto search = registry_search(*registry, query, provider);
      finished.items = co_await with_timeout(std::move(search), limit);
      fill_api_names(finished.items, provider);
      if (!finished.items.empty())
        log::out("[search_media_multi] Provider '{}' returned {} items", provider, finished.items.size());
    } catch (const TimeoutError&) {
      log::err("[search_media_multi] Provider '{}' timed out after 7s", provider);
      finished.items.clear();
    }
  } catch (const std::exception&) {
    finished.items.clear();  // an abnormal end contributes nothing and is not reported
  }
  // The channel is buffered for one message per task, so this non-blocking send finds room; the
  // shared_ptr keeps the channel alive even if the receiver has gone.
  done->try_send(boost::system::error_code{}, std::move(finished));
}

}  // namespace

// The comparison is case-sensitive, so "ALL" counts as a named provider.
bool is_unnamed_search_provider(const std::optional<std::string>& provider) {
  return !provider || provider->empty() || *provider == "All Extensions" || *provider == "all" ||
         *provider == "All";
}

Task<std::vector<SearchResponse>> registry_search(const ProviderRegistry& registry, std::string query,
                                                  std::optional<std::string> provider) {
  std::map<std::string, json::Value> members{{"query", json::Value(query)}};
  // Example: provider "all" gives a body with "query" only; provider "X" adds "provider": "X".
  if (!is_unnamed_search_provider(provider)) members.emplace("provider", json::Value(*provider));
  const json::Value body = engine_request_body(members);
  std::string failure;
  try {
    const std::string text = co_await registry.engine().post("/search", body, "Engine search error: ");
    try {
      co_return json::parse<std::vector<SearchResponse>>(text);
    } catch (const json::ReadError& e) {
      failure = fmt::format("Failed to parse search JSON: {}. Raw response: {}", e.what(), text);
    }
  } catch (const http::Cancelled&) {
    // Passed on so that the caller's time limit sees the cancellation instead of an empty answer.
    throw;  // abandoned by the caller (a time limit): no line
  } catch (const std::exception& e) {
    failure = failure_message(e);
  }
  // A cancelled wait may surface as a transport error; the caller has gone, so say nothing.
  if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none)
    throw http::Cancelled("request cancelled");
  log::err("[ProviderRegistry] Error searching '{}': {}", query, failure);
  co_return std::vector<SearchResponse>{};
}

Task<std::vector<extensions::PluginManifest>> installed_packages(const ProviderRegistry& registry) {
  // The folder is copied into the lambda, which runs on the blocking pool rather than on this
  // coroutine.
  auto list = [dir = registry.plugins().plugins_dir] {
    try {
      return extensions::list_installed_packages(dir);
    } catch (const std::exception&) {
      return std::vector<extensions::PluginManifest>{};  // a listing failure counts as none
    }
  };
  auto listing = run_blocking(registry.engine().runtime(), std::move(list));  // named: g++ 12 pitfall
  co_return co_await std::move(listing);
}

std::string bracketed_names(const std::vector<std::string>& names) {
  std::string text = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += '"';
    for (char c : names[i]) {
      // A quote or a backslash gets a backslash before it; example: {"A", "B"} gives ["A", "B"].
      if (c == '"' || c == '\\') text += '\\';
      text += c;
    }
    text += '"';
  }
  text += ']';
  return text;
}

Task<std::vector<SearchResponse>> search_media(const ProviderRegistry& registry, std::string query,
                                               std::optional<std::string> provider) {
  const std::vector<extensions::PluginManifest> installed = co_await installed_packages(registry);
  // With no package installed, the answer is empty and the engine is neither started nor asked.
  if (installed.empty()) co_return std::vector<SearchResponse>{};
  // A dead engine is started again, as title loading does; a failed start shows below.
  co_await extensions::ensure_running(registry.engine());
  // Whether a resolved name is present decides, in registry_search, whether the body names a
  // provider.
  std::optional<std::string> resolved = co_await resolve_provider_name(registry.engine(), std::move(provider));
  co_return co_await registry_search(registry, std::move(query), std::move(resolved));
}

std::string trim_query(std::string_view query) {
  const auto [begin, end] = blank_edges(query);
  return std::string(query.substr(begin, end - begin));
}

bool is_blank(std::string_view text) {
  const auto [begin, end] = blank_edges(text);
  return begin == end;
}

std::optional<std::vector<std::string>> explicit_provider_list(
    const std::optional<std::vector<std::string>>& providers) {
  // A single "all" entry anywhere drops the whole list; example: {"X", "all"} gives nullopt.
  if (!providers || providers->empty()) return std::nullopt;
  for (const auto& name : *providers)
    if (name == "all" || name == "All" || name == "All Extensions") return std::nullopt;
  return providers;
}

bool package_matches_provider(const extensions::PluginManifest& package, std::string_view provider_name) {
  if (names::equals_ignoring_ascii_case(package.name, provider_name)) return true;
  // A package without internal_name is compared with the empty string here.
  if (names::equals_ignoring_ascii_case(package.internal_name.value_or(std::string()), provider_name)) return true;
  const std::string provider_lower = unicode::to_lower(provider_name);
  std::string underscored = provider_lower;
  std::replace(underscored.begin(), underscored.end(), ' ', '_');
  // Example: the provider "Anime Dekho" becomes "anime_dekho" and matches that id in any case.
  if (underscored == unicode::to_lower(package.id)) return true;
  const std::string package_lower = unicode::to_lower(package.name);
  return provider_lower.find(package_lower) != std::string::npos ||
         package_lower.find(provider_lower) != std::string::npos;
}

void fill_api_names(std::vector<SearchResponse>& items, std::string_view provider) {
  for (auto& item : items)
    if (is_blank(item.api_name)) item.api_name = std::string(provider);
}

MultiSearchResult group_and_interleave(std::vector<SearchResponse> items, bool unique_urls) {
  // Keys sort bytewise, so "Zoro" comes before "aniwatch", because uppercase letters have smaller
  // bytes.
  std::map<std::string, std::vector<SearchResponse>> groups;  // std::string orders by bytes
  for (auto& item : items) {
    std::string key = is_blank(item.api_name) ? std::string("Other") : item.api_name;
    groups[std::move(key)].push_back(std::move(item));
  }
  MultiSearchResult result;
  for (auto& [key, group_items] : groups) {
    // Every group reports page 1 and no next page.
    result.grouped.push_back(ProviderSearchGroup{key, std::move(group_items), 1, false});
  }
  std::set<std::string> seen;
  // Sweep k takes the k-th item of each group in turn and stops when no group has one; example:
  // A{a1, a2} and B{b1} give a1, b1, a2.
  for (std::size_t k = 0;; ++k) {
    bool reached = false;
    for (const auto& group : result.grouped) {
      if (k >= group.items.size()) continue;
      reached = true;
      const SearchResponse& item = group.items[k];
      // A failed insert means the url is already in the interleaved list; the group itself still
      // holds the item.
      if (unique_urls && !seen.insert(item.url).second) continue;
      result.bundled.push_back(item);
    }
    if (!reached) break;
  }
  return result;
}

Task<MultiSearchResult> search_media_multi(std::shared_ptr<const ProviderRegistry> registry, std::string query,
                                           std::optional<std::vector<std::string>> providers,
                                           std::chrono::steady_clock::duration limit) {
  const std::string trimmed = trim_query(query);
  // The check is in bytes after trimming: " a " gives "a", which is too short, while "é" (two
  // bytes) passes.
  if (trimmed.size() < 2) co_return MultiSearchResult{};

  // A dead engine is started again before its providers are asked for.
  co_await extensions::ensure_running(registry->engine());

  std::vector<std::string> names;
  // A given list is used as it is, without matching against the installed packages.
  if (auto given = explicit_provider_list(providers)) {
    names = std::move(*given);
  } else {
    const std::vector<extensions::PluginManifest> installed = co_await installed_packages(*registry);
    if (!installed.empty()) {
      std::vector<extensions::EngineProviderInfo> engine_providers;
      try {
        // If listing fails, no names are found, which leads below to one engine-wide search.
        engine_providers = co_await registry->engine().list_providers();
      } catch (const std::exception&) {
        // counts as an empty list
      }
      for (const auto& p : engine_providers) {
        const bool matched = std::any_of(installed.begin(), installed.end(), [&](const auto& package) {
          return package_matches_provider(package, p.name);
        });
        // Names keep the engine's provider order.
        if (matched) names.push_back(p.name);
      }
    }
  }

  log::out("[search_media_multi] Searching '{}' across {} providers: {}", trimmed, names.size(),
           bracketed_names(names));

  std::vector<SearchResponse> collected;
  if (names.empty()) {
    // This single engine-wide search has no per-provider time limit.
    collected = co_await registry_search(*registry, trimmed, std::nullopt);
  } else {
    auto executor = co_await asio::this_coro::executor;
    // The capacity equals the task count, so no task ever waits to hand in its answer.
    auto done = std::make_shared<FinishedChannel>(executor, names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      asio::co_spawn(executor, multi_provider_task(registry, trimmed, names[i], i, done, limit), asio::detached);
    }
    std::vector<Items> by_index(names.size());
    // Waits for exactly one message per task; each task sends once whether it succeeds, times out
    // or fails.
    for (std::size_t received = 0; received < names.size(); ++received) {
      Finished finished = co_await done->async_receive(asio::use_awaitable);
      by_index[finished.index] = std::move(finished.items);
    }
    // Flattening by index keeps the provider list's order, not the order the tasks finished in.
    for (auto& items : by_index)
      for (auto& item : items) collected.push_back(std::move(item));
  }
  log::out("[search_media_multi] Total media collected for '{}': {}", trimmed, collected.size());
  // URLs repeated across providers are kept in the bundled list.
  co_return group_and_interleave(std::move(collected), false);
}

}  // namespace rh::catalogue
