#pragma once
// The bodies of the commands, registered by the subsystems that own them. Each subsystem has
// one registration function (register_storage_commands, ...) listed in command_bodies.cpp; a
// command without a body rejects with "Command {} is not available yet" after its arguments
// have been read.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "shell/app_handle.hpp"
#include "shell/command_args.hpp"

namespace rh::shell {

// One call as its body sees it.
struct CommandCall {
  AppHandle app;
  std::shared_ptr<const AppState> state;  // null for commands that take no state
  CommandArgs args;
};

// Resolves with its JSON result; throws to reject, the exception's what() being the text.
using CommandBody = std::function<Task<json::Value>(CommandCall call)>;

class CommandBodies {
 public:
  // Registers the body of a command of the table. Throws std::logic_error for a name that
  // is not in the table or that already has a body.
  void add(std::string_view command, CommandBody body);

  // Registers how the record type T is read from arguments (as itself and as a list).
  template <class T>
  void add_record(std::string_view record_name) {
    add_record_readers(
        record_name, [](const json::Value& v) { return std::any(json::read_arg<T>(v)); },
        [](const json::Value& v) { return std::any(json::read_arg<std::vector<T>>(v)); });
  }
  void add_record_readers(std::string_view record_name, RecordReader one, RecordReader list);

  const CommandBody* find(std::string_view command) const;
  const RecordReader* record_reader(std::string_view record_name, bool list) const;

 private:
  std::map<std::string, CommandBody, std::less<>> bodies_;
  std::map<std::string, std::pair<RecordReader, RecordReader>, std::less<>> records_;
};

// Every body built so far, from every subsystem.
CommandBodies all_command_bodies();

}  // namespace rh::shell
