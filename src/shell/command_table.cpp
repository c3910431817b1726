/*
 * Defines the command table as a function-local static vector of CommandSpec, built from small
 * helpers that each pair a key with an ArgKind. It also defines a name index over that table.
 * command_table exposes the whole vector as a span, and find_command looks a name up through an
 * unordered_map built on its first call. Names, keys and record types are string_views of string
 * literals, so they stay valid for the program's life. The index holds pointers into the static
 * vector, which is not changed after it is initialised.
 */
#include "shell/command_table.hpp"

#include <string>
#include <unordered_map>

namespace rh::shell {

namespace {

// Each helper yields a required ArgSpec: optional defaults to false and the record type to empty.
ArgSpec text(std::string_view key) { return {key, ArgKind::Text}; }
ArgSpec flag(std::string_view key) { return {key, ArgKind::Flag}; }
ArgSpec number(std::string_view key) { return {key, ArgKind::Number}; }
ArgSpec int32(std::string_view key) { return {key, ArgKind::Int32}; }
ArgSpec int64(std::string_view key) { return {key, ArgKind::Int64}; }
ArgSpec count(std::string_view key) { return {key, ArgKind::Count}; }
ArgSpec text_list(std::string_view key) { return {key, ArgKind::TextList}; }
ArgSpec text_map(std::string_view key) { return {key, ArgKind::TextMap}; }
// The type name is the key under which a reader is later looked up in CommandBodies, so it must
// match a name given to add_record or add_record_readers.
ArgSpec record(std::string_view key, std::string_view type) { return {key, ArgKind::Record, false, type}; }
ArgSpec record_list(std::string_view key, std::string_view type) {
  return {key, ArgKind::RecordList, false, type};
}
// Takes the spec by value and returns the changed copy, so it wraps any helper: opt(int32("page"))
// gives key "page", kind Int32, optional true.
ArgSpec opt(ArgSpec a) {
  a.optional = true;
  return a;
}

// Named values for CommandSpec::needs_state. The dispatcher fetches AppState and rejects when it
// is missing only for kState commands; kNoState commands run with a null state.
constexpr bool kState = true;
constexpr bool kNoState = false;

// A function-local static is initialised once, on first call, and that initialisation is
// thread-safe. This lets find_command and command_table share one vector whatever order other
// statics start in.
const std::vector<CommandSpec>& table() {
  // Each entry is name, keys in reading order, and needs_state; "expand_shelf", for example, reads
  // an optional provider, then a required shelfName and an Int32 page. "get_proxy_port" is listed
  // here, but the dispatcher answers it itself rather than through a body.
  static const std::vector<CommandSpec> commands = {
      {"get_available_extensions", {}, kState},
      {"get_home_catalog", {opt(text("provider")), opt(int32("page"))}, kState},
      {"get_home_shelves", {opt(text("provider"))}, kState},
      {"expand_shelf", {opt(text("provider")), text("shelfName"), int32("page")}, kState},
      {"search_media", {text("query"), opt(text("provider"))}, kState},
      {"search_media_multi", {text("query"), opt(text_list("providers"))}, kState},
      {"search_media_stream", {text("query"), opt(text_list("providers"))}, kState},
      {"get_search_suggestions", {text("query")}, kNoState},
      {"add_search_history", {record("item", "SearchHistoryItem")}, kState},
      {"get_search_history", {opt(count("limit"))}, kState},
      {"remove_search_history_item", {text("key")}, kState},
      {"clear_search_history", {}, kState},
      {"load_media", {text("provider"), text("url")}, kState},
      {"load_links", {text("provider"), text("data")}, kState},
      {"save_watch_progress", {record("item", "WatchHistoryItem")}, kState},
      {"get_watch_history", {count("limit")}, kState},
      {"get_media_progress", {text("mediaId")}, kState},
      {"get_media_watch_history", {text("mediaId"), opt(text("title"))}, kState},
      {"clear_watch_history", {}, kState},
      {"remove_watch_history_item", {text("mediaId")}, kState},
      {"get_watchlist", {}, kState},
      {"set_watchlist_item", {record("item", "WatchlistItem")}, kState},
      {"remove_watchlist_item", {text("mediaId")}, kState},
      {"get_repositories", {}, kState},
      {"add_repository", {text("url"), opt(text("name"))}, kState},
      {"delete_repository", {text("url"), opt(flag("deletePlugins"))}, kState},
      {"delete_all_repositories", {opt(flag("deletePlugins"))}, kState},
      {"sync_repositories", {}, kState},
      {"fetch_repository", {text("url")}, kState},
      {"install_plugin", {record("manifest", "PluginManifest")}, kState},
      {"install_plugin_from_file", {text("filePath")}, kState},
      {"install_all_plugins", {record_list("plugins", "PluginManifest")}, kState},
      {"list_installed_plugins", {}, kState},
      {"delete_plugin", {text("name")}, kState},
      {"uninstall_all_plugins", {}, kState},
      {"cleanup_orphaned_plugins", {}, kState},
      {"get_anime_skip", {int64("malId"), int32("episodeNum"), number("episodeLength")}, kState},
      {"search_subtitles", {text("query"), opt(text("lang"))}, kState},
      {"get_proxy_port", {}, kState},
      {"player_load",
       {text("url"), opt(text("title")), opt(text_map("headers")), opt(number("startTime"))},
       kState},
      {"player_play", {}, kState},
      {"player_pause", {}, kState},
      {"player_seek", {number("position")}, kState},
      {"player_seek_relative", {number("offset")}, kState},
      {"player_set_volume", {number("volume")}, kState},
      {"player_set_mute", {flag("muted")}, kState},
      {"player_stop", {}, kState},
      {"player_get_diagnostics", {}, kState},
      {"player_set_audio_track", {int64("aid")}, kState},
      {"player_set_subtitle_track", {int64("sid")}, kState},
      {"player_set_subtitle_delay", {number("delay")}, kState},
      {"player_set_speed", {number("speed")}, kState},
      {"player_set_panscan", {number("panscan")}, kState},
      {"player_add_subtitle", {text("urlOrPath")}, kState},
      {"player_get_tracks", {}, kState},
      {"player_set_preferred_languages", {opt(text("slang")), opt(text("alang"))}, kState},
      {"player_set_hwdec", {text("mode")}, kState},
      {"player_set_render_profile", {text("profile")}, kState},
      {"player_set_gpu_video_processing", {flag("enabled")}, kState},
      {"get_engine_status", {}, kState},
      {"restart_engine", {}, kState},
      {"get_storage_directories", {opt(text("customDownloadPath"))}, kState},
      {"open_directory", {text("path")}, kNoState},
      {"select_folder", {opt(text("defaultPath"))}, kNoState},
      {"clear_directory_cache", {text("target")}, kState},
      {"start_download", {record("request", "DownloadRequest")}, kState},
      {"pause_download", {text("id")}, kState},
      {"resume_download", {text("id")}, kState},
      {"cancel_download", {text("id"), opt(flag("deleteFile"))}, kState},
      {"retry_download", {text("id")}, kState},
      {"get_downloads", {}, kState},
      {"delete_download", {text("id"), opt(flag("deleteFile"))}, kState},
      {"delete_downloads_batch", {text_list("ids"), opt(flag("deleteFiles"))}, kState},
      {"get_storage_disk_info", {opt(text("downloadPath"))}, kState},
  };
  // Returned by reference, so the span and the index both view this same storage.
  return commands;
}

}  // namespace

// The vector converts implicitly to a span over its elements; nothing is copied.
std::span<const CommandSpec> command_table() { return table(); }

const CommandSpec* find_command(std::string_view name) {
  // Built once by an immediately invoked lambda. Keys are the specs' own string_views, and emplace
  // keeps the first of any repeated name.
  static const auto index = [] {
    std::unordered_map<std::string_view, const CommandSpec*> map;
    for (const auto& c : table()) map.emplace(c.name, &c);
    return map;
  }();
  // Exact, case-sensitive match; a miss gives null, after which the dispatcher tries its shell
  // commands.
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

}  // namespace rh::shell
