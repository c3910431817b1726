#include "playback/player_events.hpp"

#include <chrono>
#include <thread>

#include "core/json/json.hpp"
#include "core/json/utf8.hpp"
#include "core/log.hpp"
#include "playback/player_diagnostics.hpp"
#include "playback/player_state.hpp"
#include "playback/player_text.hpp"

namespace rh::playback {

namespace {

// What a property change does besides sending its event.
enum class SideEffect { None, LogDuration, SetPlaying, LogHwdec };

// One row per observed property. The name and format go to mpv_observe_property, and
// on_property_change drops a change whose format differs from the row's or whose event is empty.
struct ObservedProperty {
  const char* name;
  mpv_format format;
  std::string_view event;  // empty: observed, nothing sent
  SideEffect effect = SideEffect::None;
};

// Registered in this order at the start of the loop.
constexpr ObservedProperty kObserved[] = {
    {"time-pos", MPV_FORMAT_DOUBLE, "player://time-pos"},
    {"duration", MPV_FORMAT_DOUBLE, "player://duration", SideEffect::LogDuration},
    {"pause", MPV_FORMAT_FLAG, "player://paused", SideEffect::SetPlaying},
    {"paused-for-cache", MPV_FORMAT_FLAG, "player://paused-for-cache"},
    {"cache-buffering-state", MPV_FORMAT_DOUBLE, "player://buffering-percent"},
    {"eof-reached", MPV_FORMAT_FLAG, ""},
    {"hwdec-current", MPV_FORMAT_STRING, "player://hwdec", SideEffect::LogHwdec},
    {"video-params", MPV_FORMAT_STRING, "player://video-params"},
    {"track-list", MPV_FORMAT_STRING, "player://track-list"},
    {"aid", MPV_FORMAT_INT64, "player://aid"},
    {"sid", MPV_FORMAT_INT64, "player://sid"},
    {"speed", MPV_FORMAT_DOUBLE, "player://speed"},
    {"demuxer-cache-time", MPV_FORMAT_DOUBLE, "player://cache-time"},
    {"sub-delay", MPV_FORMAT_DOUBLE, "player://sub-delay"},
    {"panscan", MPV_FORMAT_DOUBLE, "player://panscan"},
};

// Delay between a load's first playback restart and its ready announcement. It is slept on a
// detached thread, so the loop keeps reading events meanwhile.
constexpr auto kVideoReadyDelay = std::chrono::milliseconds(120);
// Longest wait on the queue per pass while no failure is pending. A timeout returns
// MPV_EVENT_NONE, which the loop skips.
constexpr double kWaitSeconds = 0.05;
// How long a failure's error may wait for the log lines queued with it.
constexpr auto kFailureLogWait = std::chrono::milliseconds(250);
// The two end-file reasons on_end_file acts on; any other reason is only logged.
constexpr int kEndFileEof = 0;
constexpr int kEndFileError = 4;

// Rebuilds a JSON value, inserting each object's keys in std::sort order and recursing through
// arrays and nested objects. Scalars come back unchanged.
json::Value sorted(const json::Value& v) {
  if (v.is_object()) {
    std::vector<std::string> keys;
    for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    json::Value out = json::Value::object();
    for (const auto& k : keys) out[k] = sorted(v.at(k));
    return out;
  }
  if (v.is_array()) {
    json::Value out = json::Value::array();
    for (const auto& e : v) out.push_back(sorted(e));
    return out;
  }
  return v;
}

// Takes the sink by value, so the detached thread holds its own copy rather than a reference into
// the loop. The payload carries the load id that on_playback_restart answered.
void emit_video_ready_later(PlayerEventSink emit, std::uint64_t load_id) {
  std::this_thread::sleep_for(kVideoReadyDelay);
  emit("player://video-ready", json::Value{{"load_id", load_id}, {"ready", true}});
}

class EventLoop {
 public:
  EventLoop(std::shared_ptr<PlayerState> state, MpvClient events)
      : state_(std::move(state)), events_(std::move(events)) {}

  void run() {
    // Observe failures are ignored, and every property uses reply id 0: changes are matched to
    // rows by name, not by id.
    for (const auto& p : kObserved) (void)mpv_observe_property(events_.get(), 0, p.name, p.format);
    for (;;) {
      // While a failure waits for its log lines the queue is read without waiting.
      mpv_event* event = mpv_wait_event(events_.get(), failure_ ? 0.0 : kWaitSeconds);
      // With a failure pending, the wait is zero, so an empty queue returns MPV_EVENT_NONE. That
      // event does not belong to the failure, which sends the error on the first pass that finds
      // nothing left to read.
      if (failure_ && !belongs_to_failure(event->event_id)) send_failure();
      if (event->event_id == MPV_EVENT_NONE) continue;
      if (event->event_id == MPV_EVENT_SHUTDOWN) {
        log::out("[MPV Event] Shutdown");
        // Destroying the event client here leaves the core to the owner of the main handle.
        events_.reset();
        return;
      }
      // An end-file event carries the failure of playback in its own record: that is not an
      // error of the event.
      if (event->error != 0 && event->event_id != MPV_EVENT_END_FILE) {
        log::err("[MPV Event Error] {}", MpvError::raw(event->error).text());
        continue;
      }
      handle(*event);
    }
  }

 private:
  void emit(std::string_view name, const json::Value& payload) { state_->emit(name, payload); }

  // Casts each event's data to the struct libmpv defines for that id. Start-file data is passed as
  // a pointer because on_start_file accepts null.
  void handle(const mpv_event& event) {
    switch (event.event_id) {
      case MPV_EVENT_LOG_MESSAGE:
        return on_log_message(*static_cast<const mpv_event_log_message*>(event.data));
      case MPV_EVENT_START_FILE:
        return on_start_file(static_cast<const mpv_event_start_file*>(event.data));
      case MPV_EVENT_END_FILE:
        return on_end_file(*static_cast<const mpv_event_end_file*>(event.data));
      case MPV_EVENT_FILE_LOADED:
        return on_file_loaded();
      case MPV_EVENT_PLAYBACK_RESTART:
        return on_playback_restart();
      case MPV_EVENT_PROPERTY_CHANGE:
        return on_property_change(*static_cast<const mpv_event_property*>(event.data));
      default:
        return;
    }
  }

  // Null fields are read as empty text. A line with any field that is not valid UTF-8 stays out of
  // the ring and is only reported as an error.
  void on_log_message(const mpv_event_log_message& msg) {
    const std::string_view level = msg.level ? msg.level : "";
    const std::string_view prefix = msg.prefix ? msg.prefix : "";
    const std::string_view text = msg.text ? msg.text : "";
    if (!json::detail::valid_utf8(level) || !json::detail::valid_utf8(prefix) || !json::detail::valid_utf8(text)) {
      log::err("[MPV Event Error] {}", MpvError::invalid_utf8().text());
      return;
    }
    record_log_line(*state_, level, prefix, text);
  }

  // The load lock covers only the bookkeeping update; both emits run after it is released. This
  // ready=false payload carries no load_id.
  void on_start_file(const mpv_event_start_file* data) {
    log::out("[MPV Event] StartFile");
    {
      std::lock_guard lock(state_->load_mutex);
      state_->load_state.on_start_file(data ? std::optional(data->playlist_entry_id) : std::nullopt);
    }
    emit("player://start-file", nullptr);
    emit("player://video-ready", json::Value{{"ready", false}});
  }

  // Only the EOF and error reasons act here. An error end-file stores the failure and sends
  // nothing yet.
  void on_end_file(const mpv_event_end_file& data) {
    log::out("[MPV Event] EndFile with reason: {}", static_cast<int>(data.reason));
    if (data.reason == kEndFileEof) {
      state_->playing = false;
      emit("player://ended", json::Value{{"reason", "eof"}});
    } else if (data.reason == kEndFileError) {
      // libmpv hands out queued events before log lines, so the lines that say why the file
      // failed usually still wait behind this event. The error goes once they are read.
      failure_ = Failure{data.reason, std::chrono::steady_clock::now() + kFailureLogWait};
    }
  }

  // What may be read before a waiting failure is sent: its log lines and what else the file's
  // end queued (property changes, idle), while the bound lasts. Nothing left to read, the next
  // file or the end of the player sends it first, so the events keep their order.
  bool belongs_to_failure(mpv_event_id id) const {
    // Example: an error end-file at t waits until t+250 ms. Log lines read at t+10 ms keep it
    // waiting. An empty queue, a start-file at t+20 ms, or any event read after t+250 ms sends the
    // error before that event is handled.
    return id != MPV_EVENT_NONE && id != MPV_EVENT_START_FILE && id != MPV_EVENT_END_FILE &&
           id != MPV_EVENT_SHUTDOWN && std::chrono::steady_clock::now() < failure_->deadline;
  }

  // Copies the reason and clears failure_ first. The diagnostics then read a log ring that now
  // holds the lines read during the wait.
  void send_failure() {
    const int reason = failure_->reason;
    failure_.reset();
    // Reads the state's two flags at the moment of sending, not at the moment the file ended.
    PlayerDiagnostics d = collect_player_diagnostics(*state_, state_->gpu_video_processing_enabled.load(),
                                                     state_->display_hdr_active.load());
    log::err("[MPV Error Event] Playback failed! Collected Diagnostics: {}", diagnostics_text(d));
    json::Value payload = json::Value::object();
    payload["message"] = "Native MPV playback encountered an unrecoverable decoding/network error.";
    payload["reason"] = fmt::format("MPV EndFile reason: {}", reason);
    payload["diagnostics"] = json::to_value(d);
    emit("player://error", payload);
  }

  // Takes the load lock and then the handle lock, each released before the next step, never both
  // at once.
  void on_file_loaded() {
    log::out("[MPV Event] FileLoaded");
    {
      std::lock_guard lock(state_->load_mutex);
      state_->load_state.on_file_loaded();
    }
    emit("player://file-loaded", nullptr);
    std::optional<json::Value> tracks;
    {
      std::lock_guard lock(state_->mpv_mutex);
      // No player handle, a failed read or unparsable text all mean no track-list event from here.
      if (state_->mpv) {
        auto text = mpv_get_string(state_->mpv->get(), "track-list");
        if (text.ok()) tracks = parse_sorted_json(text.value());
      }
    }
    if (tracks) emit("player://track-list", *tracks);
  }

  void on_playback_restart() {
    log::out("[MPV Event] PlaybackRestart");
    std::optional<std::uint64_t> ready;
    {
      std::lock_guard lock(state_->load_mutex);
      ready = state_->load_state.on_playback_restart();
    }
    if (ready) std::thread(&emit_video_ready_later, state_->emit, *ready).detach();
    emit("player://playback-restart", nullptr);
  }

  void on_property_change(const mpv_event_property& p) {
    // A change with MPV_FORMAT_NONE (property unavailable) or without a name sends nothing.
    if (p.format == MPV_FORMAT_NONE || !p.name) return;
    const std::string_view name = p.name;
    if (!json::detail::valid_utf8(name)) {
      log::err("[MPV Event Error] {}", MpvError::invalid_utf8().text());
      return;
    }
    const ObservedProperty* row = nullptr;
    // Linear scan over the table; the table's names are distinct, so at most one row matches.
    for (const auto& o : kObserved)
      if (name == o.name) row = &o;
    // Drops eof-reached, whose row has no event, and any change whose format differs from the
    // observed one.
    if (!row || row->format != p.format || row->event.empty()) return;

    json::Value payload;
    switch (p.format) {
      case MPV_FORMAT_DOUBLE:
        payload = *static_cast<const double*>(p.data);
        break;
      case MPV_FORMAT_FLAG:
        // Flags arrive as an int; any nonzero value is true.
        payload = *static_cast<const int*>(p.data) != 0;
        break;
      case MPV_FORMAT_INT64:
        payload = *static_cast<const std::int64_t*>(p.data);
        break;
      case MPV_FORMAT_STRING: {
        // For string format the data points to a char pointer; a null pointer is read as empty
        // text.
        const char* s = *static_cast<char* const*>(p.data);
        const std::string_view text = s ? s : "";
        if (!json::detail::valid_utf8(text)) {
          log::err("[MPV Event Error] {}", MpvError::invalid_utf8().text());
          return;
        }
        // The track list is sent as key-sorted parsed JSON and dropped when it does not parse.
        // Other string properties, such as video-params, go as plain text.
        if (name == "track-list") {
          auto parsed = parse_sorted_json(text);
          if (!parsed) return;
          payload = std::move(*parsed);
        } else {
          payload = std::string(text);
        }
        break;
      }
      default:
        return;
    }

    switch (row->effect) {
      case SideEffect::LogDuration:
        log::out("[MPV] Duration detected: {:.2f}s", payload.get<double>());
        break;
      case SideEffect::SetPlaying:
        // Pause true means not playing.
        state_->playing = !payload.get<bool>();
        break;
      case SideEffect::LogHwdec:
        log::out("[MPV] Active Hardware Decoder: {}", payload.get<std::string>());
        break;
      case SideEffect::None:
        break;
    }
    emit(row->event, payload);
  }

  // A file that ended in failure, its error not yet sent.
  struct Failure {
    int reason;
    std::chrono::steady_clock::time_point deadline;  // sent by then whatever is still unread
  };

  std::shared_ptr<PlayerState> state_;
  MpvClient events_;  // owned by this thread alone
  // Set by an error end-file and cleared by send_failure. While set, the queue is polled without
  // waiting.
  std::optional<Failure> failure_;
};

}  // namespace

// Any exception thrown while parsing or sorting yields nothing.
std::optional<json::Value> parse_sorted_json(std::string_view text) {
  try {
    return sorted(json::parse_loose(text));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Formats and redacts before taking logs_mutex, so the lock covers only the ring update. The
// oldest line is dropped before the push, so the ring never holds more than kRecentLogCapacity
// lines.
void record_log_line(PlayerState& state, std::string_view level, std::string_view prefix, std::string_view text) {
  std::string line = redact_secrets(fmt::format("[{}] {}: {}", level, prefix, trim_end_white_space(text)));
  std::lock_guard lock(state.logs_mutex);
  if (state.recent_logs.size() >= kRecentLogCapacity) state.recent_logs.pop_front();
  state.recent_logs.push_back(std::move(line));
}

// Blocks the calling thread until the event client receives its shutdown event.
void player_event_loop(std::shared_ptr<PlayerState> state, MpvClient events) {
  EventLoop(std::move(state), std::move(events)).run();
}

}  // namespace rh::playback
