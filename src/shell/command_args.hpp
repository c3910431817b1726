#pragma once
// Reading a command's arguments: each key of the command's table entry, in order, by its kind.
// The first argument that does not read rejects the call; nothing else runs.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/value.hpp"
#include "shell/command_table.hpp"

namespace rh::shell {

// What a call carries: a JSON value (normally an object of arguments) or raw bytes.
struct InvokeBody {
  bool raw_bytes = false;
  json::Value json = json::Value::object();  // used when raw_bytes is false
};

// Reads one record (or a list of records) from JSON; throws rh::json::ReadError.
using RecordReader = std::function<std::any(const json::Value&)>;
// Finds the reader of a record type by name (list = a list of that record); null if unknown.
using RecordReaderLookup = std::function<const RecordReader*(std::string_view record, bool list)>;

// The typed values of one call's arguments. Values by kind: Text std::string, Flag bool,
// Number double, Int32 std::int32_t, Int64 std::int64_t, Count std::uint64_t,
// TextList std::vector<std::string>, TextMap std::map<std::string, std::string>,
// Record and RecordList whatever their reader returns (the raw json::Value when no reader
// is registered for the record type).
class CommandArgs {
 public:
  // A required argument. Throws std::bad_any_cast when T is not the argument's type.
  template <class T>
  const T& get(std::string_view key) const {
    const std::any* v = find(key);
    if (!v) throw std::bad_any_cast();
    return std::any_cast<const T&>(*v);
  }
  // An optional argument: nothing when it was absent or null.
  template <class T>
  std::optional<T> optional(std::string_view key) const {
    const std::any* v = find(key);
    if (!v) return std::nullopt;
    return std::any_cast<const T&>(*v);
  }
  bool has(std::string_view key) const { return find(key) != nullptr; }

  void set(std::string_view key, std::any value) { values_.emplace_back(key, std::move(value)); }

 private:
  const std::any* find(std::string_view key) const {
    for (const auto& [k, v] : values_)
      if (k == key) return &v;
    return nullptr;
  }
  std::vector<std::pair<std::string_view, std::any>> values_;
};

// Reads every argument of `spec` from `body`. Throws CommandRejected with the
// "invalid args ..." text at the first argument that fails.
CommandArgs read_arguments(const CommandSpec& spec, const InvokeBody& body,
                           const RecordReaderLookup& records);

}  // namespace rh::shell
