/*
 * Wraps libmpv calls so that each answers an MpvResult. A name or value holding a NUL is refused
 * as Null before libmpv sees it, negative return codes become Raw errors, and anything libmpv
 * allocates is freed before returning.
 */
#include "playback/player_mpv.hpp"

#include <fmt/format.h>

#include <cstring>

#include "core/json/utf8.hpp"
#include "playback/mpv_node_tree.hpp"

namespace rh::playback {

namespace {

// libmpv reports failure as a negative code; zero and positive codes both count as success.
MpvStatus status_of(int code) {
  if (code < 0) return MpvError::raw(code);
  return std::monostate{};
}

}  // namespace

std::string MpvError::text() const {
  switch (kind) {
    case Kind::VersionMismatch:
      // Names the fixed reported version, not the version this build linked.
      return fmt::format("VersionMismatch {{ linked: {}, loaded: {} }}", kReportedLinkedClientApiVersion, loaded);
    case Kind::InvalidUtf8:
      return "InvalidUtf8";
    case Kind::Null:
      return "Null";
    case Kind::Raw:
      break;
  }
  return fmt::format("Raw({})", code);
}

std::optional<MpvError> check_client_api_version(unsigned long loaded) {
  // Compares only the bits above the low 16. Example: loaded 0x20005 against linked 0x20002 gives
  // 2 == 2 and passes; loaded 0x10000 gives 1 and fails.
  if ((loaded >> 16) != (kLinkedClientApiVersion >> 16)) return MpvError::version_mismatch(loaded);
  return std::nullopt;
}

MpvStatus mpv_set_string(mpv_handle* h, std::string_view name, std::string_view value) {
  if (holds_nul(name) || holds_nul(value)) return MpvError::null();
  // Owned copies give libmpv NUL-terminated strings, which a string_view does not guarantee.
  const std::string n(name), v(value);
  return status_of(mpv_set_property_string(h, n.c_str(), v.c_str()));
}

MpvStatus mpv_set_flag(mpv_handle* h, std::string_view name, bool value) {
  if (holds_nul(name)) return MpvError::null();
  const std::string n(name);
  // libmpv takes a flag as an int, 0 or 1.
  int flag = value ? 1 : 0;
  return status_of(mpv_set_property(h, n.c_str(), MPV_FORMAT_FLAG, &flag));
}

MpvStatus mpv_set_int64(mpv_handle* h, std::string_view name, std::int64_t value) {
  if (holds_nul(name)) return MpvError::null();
  const std::string n(name);
  // Copied to a local because mpv_set_property takes a non-const data pointer.
  std::int64_t v = value;
  return status_of(mpv_set_property(h, n.c_str(), MPV_FORMAT_INT64, &v));
}

MpvStatus mpv_set_double(mpv_handle* h, std::string_view name, double value) {
  if (holds_nul(name)) return MpvError::null();
  const std::string n(name);
  double v = value;
  return status_of(mpv_set_property(h, n.c_str(), MPV_FORMAT_DOUBLE, &v));
}

MpvResult<std::string> mpv_get_string(mpv_handle* h, std::string_view name) {
  if (holds_nul(name)) return MpvError::null();
  const std::string n(name);
  char* value = nullptr;
  // On success libmpv allocates the string. It is copied into out and freed with mpv_free; a null
  // result reads as empty.
  const int code = mpv_get_property(h, n.c_str(), MPV_FORMAT_STRING, &value);
  if (code < 0) return MpvError::raw(code);
  std::string out = value ? value : "";
  mpv_free(value);
  // Checked on the owned copy; text that is not valid UTF-8 gives InvalidUtf8 instead of a value.
  if (!json::detail::valid_utf8(out)) return MpvError::invalid_utf8();
  return out;
}

MpvResult<std::int64_t> mpv_get_int64(mpv_handle* h, std::string_view name) {
  if (holds_nul(name)) return MpvError::null();
  const std::string n(name);
  std::int64_t value = 0;
  const int code = mpv_get_property(h, n.c_str(), MPV_FORMAT_INT64, &value);
  if (code < 0) return MpvError::raw(code);
  return value;
}

MpvResult<double> mpv_get_double(mpv_handle* h, std::string_view name) {
  if (holds_nul(name)) return MpvError::null();
  const std::string n(name);
  double value = 0;
  const int code = mpv_get_property(h, n.c_str(), MPV_FORMAT_DOUBLE, &value);
  if (code < 0) return MpvError::raw(code);
  return value;
}

namespace {

// The words as a NULL-terminated argument vector; Null when one holds a NUL character.
std::optional<std::vector<const char*>> argv_of(const std::vector<std::string>& words) {
  std::vector<const char*> argv;
  // One slot more than there are words, for the null pointer that terminates libmpv's argument
  // array.
  argv.reserve(words.size() + 1);
  for (const auto& w : words) {
    if (holds_nul(w)) return std::nullopt;
    // Pointers into the caller's strings, used only during the mpv_command call below.
    argv.push_back(w.c_str());
  }
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

MpvStatus mpv_run_command(mpv_handle* h, const std::vector<std::string>& words) {
  auto argv = argv_of(words);
  if (!argv) return MpvError::null();
  return status_of(mpv_command(h, argv->data()));
}

MpvResult<std::optional<std::int64_t>> mpv_run_command_for_entry(mpv_handle* h, const json::Value& command) {
  // A NUL in any key or text of the command gives Null, and the command does not run.
  if (MpvNodeTree::holds_nul(command)) return MpvError::null();
  MpvNodeTree tree(command);
  mpv_node result{};
  const int code = mpv_command_node(h, tree.root(), &result);
  if (code < 0) return MpvError::raw(code);
  std::optional<std::int64_t> entry;
  // Takes playlist_entry_id only when the result is a map and the id is INT64. Any other shape
  // leaves entry empty and still counts as success.
  if (result.format == MPV_FORMAT_NODE_MAP && result.u.list) {
    const mpv_node_list& map = *result.u.list;
    for (int i = 0; i < map.num; ++i)
      if (std::strcmp(map.keys[i], "playlist_entry_id") == 0 && map.values[i].format == MPV_FORMAT_INT64)
        entry = map.values[i].u.int64;
  }
  // Frees libmpv's result tree after the id has been copied out.
  mpv_free_node_contents(&result);
  return entry;
}

std::string debug_outcome(const MpvStatus& status) {
  return status.ok() ? "Ok(())" : "Err(" + status.error().text() + ")";
}

}  // namespace rh::playback
