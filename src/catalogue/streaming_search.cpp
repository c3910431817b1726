#include "catalogue/streaming_search.hpp"

#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>

#include <atomic>
#include <exception>
#include <mutex>
#include <set>
#include <utility>

#include "core/log.hpp"
#include "extensions/engine_process.hpp"

namespace rh::catalogue {

namespace {

using Items = std::vector<SearchResponse>;

// One task's outcome. index is the provider's position in names and is used to put the results
// back in list order.
struct Finished {
  std::size_t index = 0;
  Items items;
};
using FinishedChannel = asio::experimental::concurrent_channel<void(boost::system::error_code, Finished)>;

// What the provider tasks of one call share: the completion counter and the event sink. The
// counter is taken and the chunk emitted under one lock, so the page sees the counts in order.
struct StreamCall {
  SearchEventSink emit;
  std::uint64_t total = 0;
  // Atomic, but changed only under emit_mutex, which is what keeps the emitted counts in order.
  std::atomic<std::uint64_t> completed{0};
  std::mutex emit_mutex;
};

// A sink that is empty or that throws never stops a provider task or the search.
void emit_quietly(const SearchEventSink& emit, std::string_view event, const json::Value& payload) {
  try {
    if (emit) emit(event, payload);
  } catch (...) {
    // the shell could not deliver it; nothing else changes
  }
}

// Keeps the first item of each url, in order.
void drop_repeated_urls(Items& items) {
  // Example: urls a, b, a give a, b, because the later item with url a is dropped.
  std::set<std::string> seen;
  Items kept;
  kept.reserve(items.size());
  for (auto& item : items)
    if (seen.insert(item.url).second) kept.push_back(std::move(item));
  items = std::move(kept);
}

Task<void> stream_provider_task(std::shared_ptr<const ProviderRegistry> registry, std::string query,
                                std::string provider, std::size_t index, std::shared_ptr<StreamCall> call,
                                std::shared_ptr<FinishedChannel> done, std::chrono::steady_clock::duration limit) {
  Finished finished{index, {}};
  try {
    // Any std::exception, whether a time-out or another failure, ends as an empty item list. The
    // task still emits its chunk and sends its message, so the receiver's count still reaches the
    // number of providers.
    try {
      auto search = registry_search(*registry, query, provider);
      finished.items = co_await with_timeout(std::move(search), limit);
      drop_repeated_urls(finished.items);
      fill_api_names(finished.items, provider);
    } catch (const TimeoutError&) {
      log::err("[search_media_stream] Provider '{}' search timed out after 7s", provider);
      finished.items.clear();
    }
  } catch (const std::exception&) {
    finished.items.clear();
  }
  {
    std::lock_guard lock(call->emit_mutex);
    // fetch_add returns the old count. With 5 providers, the third to finish reports 3 with
    // is_done false, and the fifth reports 5 with is_done true.
    const std::uint64_t completed = call->completed.fetch_add(1) + 1;
    SearchChunk chunk{query, provider, finished.items, completed, call->total, completed >= call->total};
    emit_quietly(call->emit, kSearchChunkEvent, json::to_value(chunk));
  }
  // The channel holds as many messages as there are tasks, so try_send has room even before the
  // receiver has taken any.
  done->try_send(boost::system::error_code{}, std::move(finished));
}

}  // namespace

Task<MultiSearchResult> search_media_stream(std::shared_ptr<const ProviderRegistry> registry, std::string query,
                                            std::optional<std::vector<std::string>> providers, SearchEventSink emit,
                                            std::chrono::steady_clock::duration limit) {
  const std::string trimmed = trim_query(query);
  // A query this short starts no engine, emits no events and gives the empty result.
  if (trimmed.size() < 2) co_return MultiSearchResult{};

  // A dead engine is started again before its providers are asked for.
  co_await extensions::ensure_running(registry->engine());

  std::vector<std::string> names;
  if (auto given = explicit_provider_list(providers)) {
    names = std::move(*given);
  } else {
    try {
      for (auto& p : co_await registry->engine().list_providers()) names.push_back(std::move(p.name));
    } catch (const std::exception&) {
      names.clear();
    }
    // Falls back to the installed package names when the engine lists no providers or its listing
    // throws.
    if (names.empty()) {
      std::vector<extensions::PluginManifest> installed = co_await installed_packages(*registry);
      for (auto& package : installed) names.push_back(std::move(package.name));
    }
  }
  log::out("[search_media_stream] Streaming search for '{}' across {} providers", trimmed, names.size());

  auto call = std::make_shared<StreamCall>();
  call->emit = std::move(emit);
  call->total = names.size();

  std::vector<SearchResponse> collected;
  if (!names.empty()) {
    auto executor = co_await asio::this_coro::executor;
    auto done = std::make_shared<FinishedChannel>(executor, names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      asio::co_spawn(executor, stream_provider_task(registry, trimmed, names[i], i, call, done, limit),
                     asio::detached);
    }
    std::vector<Items> by_index(names.size());
    for (std::size_t received = 0; received < names.size(); ++received) {
      Finished finished = co_await done->async_receive(asio::use_awaitable);
      // Results are stored by index, not by arrival, so the collected order follows the names
      // list.
      by_index[finished.index] = std::move(finished.items);
    }
    for (auto& items : by_index)
      for (auto& item : items) collected.push_back(std::move(item));
  }

  MultiSearchResult result = group_and_interleave(std::move(collected), true);
  const SearchComplete complete{trimmed, result.bundled.size(), result.grouped.size()};
  emit_quietly(call->emit, kSearchCompleteEvent, json::to_value(complete));
  co_return result;
}

}  // namespace rh::catalogue
