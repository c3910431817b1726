/*
 * Turns a call's body into typed arguments by following the command's table entry. read_arguments
 * walks the spec's keys in order and takes each value from the JSON object. read_value converts it
 * by kind and hands record kinds to a reader found by name. A failure becomes a CommandRejected
 * that names the key and the command.
 */
#include "shell/command_args.hpp"

#include "core/json/json.hpp"
#include "shell/command_errors.hpp"

namespace rh::shell {

namespace {

std::any read_value(const ArgSpec& arg, const json::Value& value, const RecordReaderLookup& records) {
  switch (arg.kind) {
    case ArgKind::Text: return json::read_arg<std::string>(value);
    case ArgKind::Flag: return json::read_arg<bool>(value);
    case ArgKind::Number: return json::read_arg<double>(value);
    case ArgKind::Int32: return json::read_arg<std::int32_t>(value);
    case ArgKind::Int64: return json::read_arg<std::int64_t>(value);
    case ArgKind::Count: return json::read_arg<std::uint64_t>(value);
    case ArgKind::TextList: return json::read_arg<std::vector<std::string>>(value);
    case ArgKind::TextMap: return json::read_arg<std::map<std::string, std::string>>(value);
    case ArgKind::Record:
    case ArgKind::RecordList: {
      // A list is looked up as its own entry, separate from the single record. With no lookup
      // function, or no reader found, the JSON value itself is stored.
      const RecordReader* reader = records ? records(arg.record, arg.kind == ArgKind::RecordList) : nullptr;
      // Until the owning subsystem registers its reader, the value is passed on unread.
      if (!reader) return value;
      return (*reader)(value);
    }
  }
  return {};
}

}  // namespace

CommandArgs read_arguments(const CommandSpec& spec, const InvokeBody& body,
                           const RecordReaderLookup& records) {
  CommandArgs args;
  for (const ArgSpec& arg : spec.args) {
    const json::Value* value = nullptr;
    // A raw-bytes call gives no value for any key: an optional key is rejected here, and a
    // required one fails below as missing.
    if (body.raw_bytes) {
      if (arg.optional)
        throw CommandRejected(invalid_args(arg.key, spec.name, bytes_payload_for_key(spec.name, arg.key)));
    } else if (body.json.is_object()) {
      auto it = body.json.find(std::string(arg.key));
      if (it != body.json.end()) value = &*it;
    }
    // Null counts as absent only for optional keys; a null given for a required key goes on to its
    // reader.
    if (!value || (arg.optional && value->is_null())) {
      if (arg.optional) continue;
      throw CommandRejected(invalid_args(arg.key, spec.name, missing_required_key(spec.name, arg.key)));
    }
    try {
      args.set(arg.key, read_value(arg, *value, records));
    } catch (const json::ReadError& e) {
      // Only ReadError is turned into a rejection; other exception types pass out unchanged.
      throw CommandRejected(invalid_args(arg.key, spec.name, e.reason()));
    }
  }
  return args;
}

}  // namespace rh::shell
