#pragma once
// Command dispatch: picks the command by its exact name on the main thread and starts it as
// its own task on the runtime; the task reads the arguments, runs the body and replies.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/json/value.hpp"
#include "shell/app_handle.hpp"
#include "shell/command_args.hpp"
#include "shell/command_bodies.hpp"

namespace rh::shell {

// The answer to one call.
struct Reply {
  bool ok = true;
  json::Value value;  // when ok
  std::string error;  // when not ok

  static Reply resolve(json::Value value) { return {true, std::move(value), {}}; }
  static Reply reject(std::string text) { return {false, nullptr, std::move(text)}; }
  // {"ok":true,"value":...} or {"ok":false,"error":"..."}, as one line of JSON text. A value
  // that cannot be written as JSON becomes a rejection.
  std::string to_json_text() const;
};

// Called once with the answer, from any thread.
using ReplyFn = std::function<void(Reply)>;

struct Invocation {
  std::string command;
  InvokeBody body;
  ReplyFn reply;
};

// A command of the shell itself (the URL opener), outside the application's table. Runs on
// the main thread and must not block it.
struct ShellCommand {
  std::string name;
  std::function<void(const AppHandle& app, Invocation call)> run;
};

class Dispatcher {
 public:
  Dispatcher(AppHandle app, CommandBodies bodies, std::vector<ShellCommand> shell_commands = {});

  // Main thread. True when a command took the call over; false (the call untouched) when no
  // command has this name.
  bool dispatch_command(Invocation& call);

  // Main thread. Dispatches, and rejects a name that no command has with "Command {} not found".
  void handle(Invocation call);

 private:
  void get_proxy_port(Invocation call);

  AppHandle app_;
  std::shared_ptr<const CommandBodies> bodies_;
  std::vector<ShellCommand> shell_commands_;
};

}  // namespace rh::shell
