#pragma once
// The front-end's command surface: every command name with the argument keys it reads, in
// reading order, their kinds, and whether it receives AppState. The bodies live with the
// subsystems that own them (see command_bodies.hpp).

#include <span>
#include <string_view>
#include <vector>

namespace rh::shell {

enum class ArgKind {
  Text,        // JSON string
  Flag,        // true or false
  Number,      // any JSON number, read as double
  Int32,       // integer within the signed 32-bit range
  Int64,       // integer within the signed 64-bit range
  Count,       // integer from 0 to 2^64 - 1
  TextList,    // array of strings
  TextMap,     // object whose values are strings
  Record,      // one record, read by its own reader
  RecordList,  // array of records
};

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
  bool optional = false;
  std::string_view record = {};  // record type name for Record and RecordList
};

struct CommandSpec {
  std::string_view name;
  std::vector<ArgSpec> args;  // in reading order
  bool needs_state = true;
};

// The 74 commands in registration order.
std::span<const CommandSpec> command_table();

// The command with this exact name (case-sensitive), or null.
const CommandSpec* find_command(std::string_view name);

}  // namespace rh::shell
