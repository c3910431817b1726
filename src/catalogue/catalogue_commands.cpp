/*
 * Registers five catalogue commands on the command bodies by name, each a coroutine that reads its
 * arguments from the call, awaits the matching catalogue operation on the state's provider
 * registry and returns the result converted to a JSON value. The streaming search also forwards
 * events to the app while it runs, before its final reply.
 */
#include "catalogue/catalogue_commands.hpp"

#include <optional>
#include <string>
#include <vector>

#include "catalogue/provider_search.hpp"
#include "catalogue/stream_links.hpp"
#include "catalogue/streaming_search.hpp"
#include "catalogue/title_loading.hpp"
#include "shell/command_bodies.hpp"

namespace rh::catalogue {

namespace {

using shell::CommandCall;

// A required string argument, read through get; the optional arguments below use optional instead.
// The reference points into the call's arguments, so each body copies it into a local before
// moving it into the awaited call.
const std::string& text(const CommandCall& call, std::string_view key) { return call.args.get<std::string>(key); }

}  // namespace

void register_catalogue_commands(shell::CommandBodies& bodies) {
  bodies.add("load_media", [](CommandCall call) -> Task<json::Value> {
    auto registry = call.state->provider_registry;
    std::string provider = text(call, "provider");
    std::string url = text(call, "url");
    // The registry handle is copied out of the state before the await; load_media, load_links and
    // search_media take the registry object itself.
    co_return json::to_value(co_await load_media(*registry, std::move(provider), std::move(url)));
  });
  bodies.add("load_links", [](CommandCall call) -> Task<json::Value> {
    auto registry = call.state->provider_registry;
    std::string provider = text(call, "provider");
    std::string data = text(call, "data");
    co_return json::to_value(co_await load_links(*registry, std::move(provider), std::move(data)));
  });
  bodies.add("search_media", [](CommandCall call) -> Task<json::Value> {
    auto registry = call.state->provider_registry;
    std::string query = text(call, "query");
    auto provider = call.args.optional<std::string>("provider");
    co_return json::to_value(co_await search_media(*registry, std::move(query), std::move(provider)));
  });
  bodies.add("search_media_multi", [](CommandCall call) -> Task<json::Value> {
    auto registry = call.state->provider_registry;
    std::string query = text(call, "query");
    auto providers = call.args.optional<std::vector<std::string>>("providers");
    // Unlike the single-provider commands, the multi and stream searches are given the registry
    // handle, not the dereferenced registry.
    co_return json::to_value(co_await search_media_multi(registry, std::move(query), std::move(providers)));
  });
  bodies.add("search_media_stream", [](CommandCall call) -> Task<json::Value> {
    auto registry = call.state->provider_registry;
    std::string query = text(call, "query");
    auto providers = call.args.optional<std::vector<std::string>>("providers");
    shell::AppHandle app = call.app;
    // The sink captures the app handle by value, not the call, and hands each event name and
    // payload straight to the app's emit.
    SearchEventSink emit = [app](std::string_view event, const json::Value& payload) { app.emit(event, payload); };
    co_return json::to_value(
        co_await search_media_stream(registry, std::move(query), std::move(providers), std::move(emit)));
  });
}

}  // namespace rh::catalogue
