// player_load: the proxied address, the per-load options, a new load id and "loadfile".

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/name_matching.hpp"
#include "core/url.hpp"
#include "playback/player_command_frame.hpp"
#include "playback/player_text.hpp"
#include "playback/proxy_query.hpp"
#include "playback/proxy_server.hpp"
#include "playback/proxy_url.hpp"

namespace rh::playback {

namespace {

constexpr double kMinimumResumeSeconds = 2.0;

std::optional<std::string> first_of(const std::map<std::string, std::string>& headers, std::string_view a,
                                    std::string_view b) {
  if (auto it = headers.find(std::string(a)); it != headers.end()) return it->second;
  if (auto it = headers.find(std::string(b)); it != headers.end()) return it->second;
  return std::nullopt;
}

std::string debug_optional_text(const std::optional<std::string>& v) {
  return v ? "Some(" + debug_string(*v) + ")" : "None";
}

std::string debug_optional_number(const std::optional<double>& v) {
  return v ? "Some(" + debug_number(*v) + ")" : "None";
}

}  // namespace

bool is_hls_link(std::string_view url) {
  return url.find(".m3u8") != std::string_view::npos || url.find("/m3u8") != std::string_view::npos ||
         url.find("m3u8=") != std::string_view::npos;
}

LoadOptions load_options(const LoadRequest& request) {
  LoadOptions o;
  o.start = request.start_time && *request.start_time > kMinimumResumeSeconds
                ? fmt::format("{:.2f}", *request.start_time)
                : "none";
  if (request.headers) {
    // A name or value the player would write into its request as more than one header (a
    // line break, another control character) is dropped, as the proxy and downloads drop it.
    std::map<std::string, std::string> headers;
    for (const auto& [name, value] : *request.headers)
      if (is_valid_header_name(name) && is_valid_header_value(value)) headers.emplace(name, value);
    if (!headers.empty()) {
      o.user_agent = first_of(headers, "User-Agent", "user-agent");
      o.referrer = first_of(headers, "Referer", "referer");
    }
    std::vector<std::string> fields;
    for (const auto& [name, value] : headers) {
      if (names::equals_ignoring_ascii_case(name, "user-agent") || names::equals_ignoring_ascii_case(name, "referer")) continue;
      fields.push_back(name + ": " + value);
    }
    if (!fields.empty()) o.header_fields = std::move(fields);
  }
  o.title = request.title;
  return o;
}

std::optional<std::string> string_list_option_text(const std::vector<std::string>& items) {
  std::vector<std::string> written;
  std::optional<std::string> ending_in_backslash;
  for (const auto& item : items) {
    if (!item.empty() && item.back() == '\\') {
      if (!ending_in_backslash) ending_in_backslash = item;
      continue;
    }
    written.push_back(item);
  }
  if (ending_in_backslash) written.push_back(*ending_in_backslash);
  if (written.empty()) return std::nullopt;
  std::string text;
  for (const auto& item : written) {
    if (!text.empty()) text += ',';
    for (char c : item) {
      if (c == ',') text += '\\';
      text += c;
    }
  }
  return text;
}

FileOptions file_options(const LoadOptions& options) {
  FileOptions out;
  // A value the player cannot take (one holding a NUL character) is left out, as a refused
  // option is: the load goes on without it.
  auto add = [&out](const char* name, const std::optional<std::string>& value) {
    if (value && value->find('\0') == std::string::npos) out.emplace_back(name, *value);
  };
  add("user-agent", options.user_agent);
  add("referrer", options.referrer);
  if (options.header_fields) add("http-header-fields", string_list_option_text(*options.header_fields));
  return out;
}

json::Value loadfile_command(const std::string& address, const FileOptions& options) {
  json::Value command{{"name", "loadfile"}, {"url", address}, {"flags", "replace"}};
  if (!options.empty()) {
    json::Value map = json::Value::object();
    for (const auto& [name, value] : options) map[name] = value;
    command["options"] = std::move(map);
  }
  return command;
}

std::string player_source_text(const std::string& url_or_path) {
  if (!url::scheme_is_http_or_https(url_or_path)) return url_or_path;
  return url::parse(url_or_path).str();
}

std::string player_address(const LoadRequest& request, const ProxyState& proxy) {
  if (!is_hls_link(request.url)) return player_source_text(request.url);
  const std::string headers_text =
      request.headers ? headers_json_text(*request.headers) : std::string("{}");
  return proxied_player_url(proxy, request.url, headers_text);
}

void player_load(PlayerState& player, const ProxyState& proxy, const LoadRequest& request) {
  const std::string address = player_address(request, proxy);
  // The proxied address carries the proxy's secret and the source's header values: masked.
  log::out("[Player] load called with URL: '{}', title: '{}', start_time: '{}'", redact_secrets(address),
           debug_optional_text(request.title), debug_optional_number(request.start_time));

  with_player(player, [&](mpv_handle* mpv) {
    const LoadOptions options = load_options(request);
    // Each option's own failure is ignored: a refused option neither stops the load nor
    // changes its result.
    if (options.start != "none") log::out("[Player] Setting start time to: {}s", options.start);
    (void)mpv_set_string(mpv, "start", options.start);
    if (options.title) (void)mpv_set_string(mpv, "title", *options.title);
    // A load plays: the pause of a file closed while paused stays with the player otherwise,
    // and the next file would open frozen on its first frame while the overlay shows it playing.
    (void)mpv_set_flag(mpv, "pause", false);

    // The load lock is held until the player's playlist entry is bound to the new id, so that
    // the event loop cannot see this file start before it knows whose it is.
    std::lock_guard load_lock(player.load_mutex);
    const std::uint64_t id = player.load_state.begin_load();
    player.emit("player://video-ready", json::Value{{"load_id", id}, {"ready", false}});
    // The source's user agent, referrer and headers go with its file alone: the player's own
    // options stay untouched, so the next load sends none of them unless it gives its own.
    auto result = mpv_run_command_for_entry(mpv, loadfile_command(address, file_options(options)));
    const MpvStatus status = result.ok() ? MpvStatus(std::monostate{}) : MpvStatus(result.error());
    log::out("[Player] mpv.command('loadfile') result: {}", debug_outcome(status));
    if (!result.ok()) throw PlayerCommandError("Failed to load file in MPV: " + result.error().text());
    if (result.value()) player.load_state.bind_entry(*result.value(), id);
    player.playing = true;
  });
}

}  // namespace rh::playback
