#include "playback/playback_commands.hpp"

#include "playback/player_commands.hpp"
#include "playback/player_state.hpp"
#include "shell/command_bodies.hpp"

namespace rh::playback {
namespace {

using shell::CommandCall;

// What the commands see when the state holds no player: a player slot that is empty, so that
// each command answers as it does without a player ("MPV not initialized", or for the two that
// never fail, their answer without one).
PlayerState& no_player() {
  static PlayerState* none = new PlayerState();  // never destroyed: commands may run at exit
  return *none;
}

// Takes the call by value: the coroutine outlives the body that starts it. Runs one player
// operation on the blocking pool (it waits for the player handle lock and for libmpv) and
// turns its result into the command's answer.
template <class F>
Task<json::Value> on_player(CommandCall call, F operation) {
  std::shared_ptr<PlayerState> player = call.state->player;
  // A named job, not a temporary inside the co_await expression: g++ 12 may destroy such
  // temporaries twice.
  auto job = [player, operation = std::move(operation)]() -> json::Value {
    PlayerState& target = player ? *player : no_player();
    if constexpr (std::is_void_v<std::invoke_result_t<F, PlayerState&>>) {
      operation(target);
      return nullptr;
    } else {
      return operation(target);
    }
  };
  co_return co_await run_blocking(call.app.runtime(), std::move(job));
}

double number(const CommandCall& call, std::string_view key) { return call.args.get<double>(key); }

}  // namespace

void register_playback_commands(shell::CommandBodies& bodies) {
  bodies.add("player_load", [](CommandCall call) {
    LoadRequest request;
    request.url = call.args.get<std::string>("url");
    request.title = call.args.optional<std::string>("title");
    request.headers = call.args.optional<std::map<std::string, std::string>>("headers");
    request.start_time = call.args.optional<double>("startTime");
    std::shared_ptr<const ProxyState> proxy = call.state->proxy;
    return on_player(call, [request = std::move(request), proxy](PlayerState& p) {
      if (!proxy) throw PlayerCommandError("The stream proxy is not running");
      player_load(p, *proxy, request);
    });
  });
  bodies.add("player_play", [](CommandCall call) { return on_player(call, [](PlayerState& p) { player_play(p); }); });
  bodies.add("player_pause", [](CommandCall call) { return on_player(call, [](PlayerState& p) { player_pause(p); }); });
  bodies.add("player_stop", [](CommandCall call) { return on_player(call, [](PlayerState& p) { player_stop(p); }); });
  bodies.add("player_seek", [](CommandCall call) {
    const double v = number(call, "position");
    return on_player(call, [v](PlayerState& p) { player_seek(p, v); });
  });
  bodies.add("player_seek_relative", [](CommandCall call) {
    const double v = number(call, "offset");
    return on_player(call, [v](PlayerState& p) { player_seek_relative(p, v); });
  });
  bodies.add("player_set_volume", [](CommandCall call) {
    const double v = number(call, "volume");
    return on_player(call, [v](PlayerState& p) { player_set_volume(p, v); });
  });
  bodies.add("player_set_mute", [](CommandCall call) {
    const bool v = call.args.get<bool>("muted");
    return on_player(call, [v](PlayerState& p) { player_set_mute(p, v); });
  });
  bodies.add("player_get_diagnostics", [](CommandCall call) {
    return on_player(call, [](PlayerState& p) { return player_get_diagnostics(p); });
  });
  bodies.add("player_set_audio_track", [](CommandCall call) {
    const std::int64_t v = call.args.get<std::int64_t>("aid");
    return on_player(call, [v](PlayerState& p) { player_set_audio_track(p, v); });
  });
  bodies.add("player_set_subtitle_track", [](CommandCall call) {
    const std::int64_t v = call.args.get<std::int64_t>("sid");
    return on_player(call, [v](PlayerState& p) { player_set_subtitle_track(p, v); });
  });
  bodies.add("player_set_subtitle_delay", [](CommandCall call) {
    const double v = number(call, "delay");
    return on_player(call, [v](PlayerState& p) { player_set_subtitle_delay(p, v); });
  });
  bodies.add("player_set_speed", [](CommandCall call) {
    const double v = number(call, "speed");
    return on_player(call, [v](PlayerState& p) { player_set_speed(p, v); });
  });
  bodies.add("player_set_panscan", [](CommandCall call) {
    const double v = number(call, "panscan");
    return on_player(call, [v](PlayerState& p) { player_set_panscan(p, v); });
  });
  bodies.add("player_add_subtitle", [](CommandCall call) {
    std::string v = call.args.get<std::string>("urlOrPath");
    return on_player(call, [v = std::move(v)](PlayerState& p) { player_add_subtitle(p, v); });
  });
  bodies.add("player_get_tracks", [](CommandCall call) {
    return on_player(call, [](PlayerState& p) { return player_get_tracks(p); });
  });
  bodies.add("player_set_preferred_languages", [](CommandCall call) {
    auto slang = call.args.optional<std::string>("slang");
    auto alang = call.args.optional<std::string>("alang");
    return on_player(call, [slang, alang](PlayerState& p) { player_set_preferred_languages(p, slang, alang); });
  });
  bodies.add("player_set_hwdec", [](CommandCall call) {
    std::string v = call.args.get<std::string>("mode");
    return on_player(call, [v = std::move(v)](PlayerState& p) { player_set_hwdec(p, v); });
  });
  bodies.add("player_set_render_profile", [](CommandCall call) {
    std::string v = call.args.get<std::string>("profile");
    return on_player(call, [v = std::move(v)](PlayerState& p) { player_set_render_profile(p, v); });
  });
  bodies.add("player_set_gpu_video_processing", [](CommandCall call) {
    const bool v = call.args.get<bool>("enabled");
    return on_player(call, [v](PlayerState& p) { player_set_gpu_video_processing(p, v); });
  });
}

}  // namespace rh::playback
