/*
 * Registers the bodies of the home-screen and lookup commands with shell::CommandBodies. Each body
 * is a coroutine that reads its arguments from the call and takes what it needs from the call's
 * state (provider registry, database, engine, clients). It then awaits one catalogue function and
 * turns the result into a JSON value. Outside service addresses come from services(), which reads
 * the process environment again on every call, so a changed environment applies from the next
 * command on.
 */
#include "catalogue/home_commands.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "catalogue/extension_list.hpp"
#include "catalogue/home_shelves.hpp"
#include "catalogue/outside_services.hpp"
#include "catalogue/provider_registry.hpp"
#include "catalogue/shelf_expansion.hpp"
#include "catalogue/skip_times.hpp"
#include "catalogue/subtitle_search.hpp"
#include "catalogue/title_suggestions.hpp"
#include "platform/environment.hpp"
#include "shell/command_bodies.hpp"

namespace rh::catalogue {

namespace {

using shell::CommandCall;

// Built anew each time it is called and never kept, so every command sees the environment as it
// stands when that command runs.
OutsideServices services() { return OutsideServices::from_environment(platform::Environment::process()); }

}  // namespace

void register_home_commands(shell::CommandBodies& bodies) {
  bodies.add("get_home_shelves", [](CommandCall call) -> Task<json::Value> {
    auto registry = call.state->provider_registry;
    auto provider = call.args.optional<std::string>("provider");
    co_return json::to_value(co_await get_home_shelves(*registry, std::move(provider)));
  });
  bodies.add("get_home_catalog", [](CommandCall call) -> Task<json::Value> {
    auto registry = call.state->provider_registry;
    auto database = call.state->database;
    auto provider = call.args.optional<std::string>("provider");
    // A missing page argument means page 1, the only page that carries the Continue Watching shelf
    // in front.
    const std::int32_t page = call.args.optional<std::int32_t>("page").value_or(1);
    co_return json::to_value(co_await get_home_catalog(*registry, *database, std::move(provider), page));
  });
  bodies.add("expand_shelf", [](CommandCall call) -> Task<json::Value> {
    auto registry = call.state->provider_registry;
    auto provider = call.args.optional<std::string>("provider");
    // Unlike get_home_catalog, the shelf name and page are read with get rather than optional, so
    // neither has a default.
    std::string shelf_name = call.args.get<std::string>("shelfName");
    const std::int32_t page = call.args.get<std::int32_t>("page");
    // The shelf is expanded against the anime_dekho_url address, taken from the environment for
    // this call.
    std::string site = services().anime_dekho_url;
    co_return json::to_value(
        co_await expand_shelf(*registry, std::move(site), std::move(provider), std::move(shelf_name), page));
  });
  bodies.add("get_available_extensions", [](CommandCall call) -> Task<json::Value> {
    auto state = call.state;
    // The directory is copied out of the plugin manager before the await, so the coroutine holds
    // its own path.
    std::filesystem::path plugins_dir = state->plugin_manager->plugins_dir;
    // The same fixed host the provider registry tells the product's own providers apart by.
    std::string web_host(kOwnWebHost);
    co_return json::to_value(co_await get_available_extensions(*state->engine, *state->database,
                                                               std::move(plugins_dir), std::move(web_host)));
  });
  bodies.add("get_search_suggestions", [](CommandCall call) -> Task<json::Value> {
    std::string query = call.args.get<std::string>("query");
    OutsideServices s = services();
    co_return json::to_value(co_await fetch_suggestions(call.app.runtime(), std::move(s.metadata_url),
                                                        std::move(s.metadata_key), std::move(query)));
  });
  bodies.add("get_anime_skip", [](CommandCall call) -> Task<json::Value> {
    auto client = call.state->http_client;
    // All three arguments are required, and the episode length is passed on as a double just as
    // the caller gave it.
    const std::int64_t mal_id = call.args.get<std::int64_t>("malId");
    const std::int32_t episode = call.args.get<std::int32_t>("episodeNum");
    const double length = call.args.get<double>("episodeLength");
    std::string service = services().skip_times_url;
    co_return json::to_value(co_await fetch_skip_times(*client, std::move(service), mal_id, episode, length));
  });
  bodies.add("search_subtitles", [](CommandCall call) -> Task<json::Value> {
    // Held for the call, though no request is sent with it.
    auto client = call.state->subtitle_client;
    const std::string query = call.args.get<std::string>("query");
    // The language is "en" when the caller gives none.
    const std::string lang = call.args.optional<std::string>("lang").value_or("en");
    (void)subtitle_query_url(services().subtitles_url, query, lang);  // formed, not sent
    // The reply comes from sample_subtitle_tracks(), which takes neither the query nor the
    // language.
    co_return json::to_value(sample_subtitle_tracks());
  });
}

}  // namespace rh::catalogue
