#pragma once
// The player's thin layer over libmpv's client API: every call on a handle answers either its
// value or an MpvError, whose text form ("Raw(-5)", "Null", ...) is what log lines and command
// errors show. The owning handle type ends the player core when it goes.

#include <mpv/client.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/json/value.hpp"

namespace rh::playback {

struct MpvError {
  enum class Kind { VersionMismatch, InvalidUtf8, Null, Raw };
  Kind kind = Kind::Raw;
  int code = 0;                // Raw: the libmpv error code (negative)
  unsigned long loaded = 0;    // VersionMismatch: the loaded library's client API version

  static MpvError raw(int c) { return {Kind::Raw, c, 0}; }
  static MpvError null() { return {Kind::Null, 0, 0}; }
  static MpvError invalid_utf8() { return {Kind::InvalidUtf8, 0, 0}; }
  static MpvError version_mismatch(unsigned long v) { return {Kind::VersionMismatch, 0, v}; }

  // "Raw(-5)", "Null", "InvalidUtf8", "VersionMismatch { linked: 131074, loaded: N }".
  std::string text() const;
};

// A value or the error of the libmpv call that should have produced it.
template <class T>
class MpvResult {
 public:
  MpvResult(T value) : v_(std::move(value)) {}  // NOLINT: implicit by design
  MpvResult(MpvError error) : v_(error) {}      // NOLINT
  bool ok() const { return v_.index() == 0; }
  const T& value() const { return std::get<0>(v_); }
  T& value() { return std::get<0>(v_); }
  const MpvError& error() const { return std::get<1>(v_); }
  std::optional<T> value_or_none() const { return ok() ? std::optional<T>(value()) : std::nullopt; }

 private:
  std::variant<T, MpvError> v_;
};
using MpvStatus = MpvResult<std::monostate>;

// The client API version this program is built against (MPV_CLIENT_API_VERSION).
inline constexpr unsigned long kLinkedClientApiVersion = MPV_CLIENT_API_VERSION;
// The version the mismatch text names as the one the player layer is written for (2.2, that is
// 131074): the text is fixed, whatever minor version of the 2.x headers this build saw.
inline constexpr unsigned long kReportedLinkedClientApiVersion = MPV_MAKE_VERSION(2, 2);

// Checks a loaded library's client API version: the major version (every bit above the low
// 16, the value being an unsigned long) must be 2. Nothing when it matches.
std::optional<MpvError> check_client_api_version(unsigned long loaded);

// The main player handle: destroying it terminates the player core (the event client then
// gets its shutdown event).
struct MpvTerminateDestroy {
  void operator()(mpv_handle* h) const noexcept { mpv_terminate_destroy(h); }
};
using MpvHandle = std::unique_ptr<mpv_handle, MpvTerminateDestroy>;

// A second client of the same core (events); destroying it leaves the core running.
struct MpvDestroy {
  void operator()(mpv_handle* h) const noexcept { mpv_destroy(h); }
};
using MpvClient = std::unique_ptr<mpv_handle, MpvDestroy>;

// Property and option access; each refuses a name or value holding a NUL character ("Null").
MpvStatus mpv_set_string(mpv_handle* h, std::string_view name, std::string_view value);
MpvStatus mpv_set_flag(mpv_handle* h, std::string_view name, bool value);
MpvStatus mpv_set_int64(mpv_handle* h, std::string_view name, std::int64_t value);
MpvStatus mpv_set_double(mpv_handle* h, std::string_view name, double value);

MpvResult<std::string> mpv_get_string(mpv_handle* h, std::string_view name);  // InvalidUtf8 checked
MpvResult<std::int64_t> mpv_get_int64(mpv_handle* h, std::string_view name);
MpvResult<double> mpv_get_double(mpv_handle* h, std::string_view name);

// Runs a command given as its words.
MpvStatus mpv_run_command(mpv_handle* h, const std::vector<std::string>& words);
// Runs a command given by its named arguments: an object holding "name" (the command) and
// each argument under its own name, e.g. {"name": "loadfile", "url": ..., "flags": "replace",
// "options": {...}}. libmpv matches the arguments by name, so releases that add a positional
// argument between them (loadfile's "index" from 0.38) read the command the same way.
// Answers the "playlist_entry_id" of the command's result (nothing when it has none); Null
// when a key or text holds a NUL character.
MpvResult<std::optional<std::int64_t>> mpv_run_command_for_entry(mpv_handle* h, const json::Value& command);

// Outcome in the log's debug form: "Ok(())" or "Err(Raw(-5))".
std::string debug_outcome(const MpvStatus& status);

}  // namespace rh::playback
