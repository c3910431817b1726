/*
 * Routes an Invocation by exact name. Table commands other than get_proxy_port become a
 * run_command task on the runtime, shell commands run directly, and anything else is rejected as
 * not found. run_command reads arguments, fetches state when needed, finds the body and awaits it.
 * It turns any exception into a rejection, so it replies once on every path. Reply::to_json_text
 * turns that answer into the text sent back.
 */
#include "shell/dispatch.hpp"

#include "shell/command_errors.hpp"
#include "shell/command_table.hpp"

namespace rh::shell {

std::string Reply::to_json_text() const {
  json::Value out = json::Value::object();
  out["ok"] = ok;
  if (ok) out["value"] = value;
  else out["error"] = error;
  try {
    // The strict handler throws on string content it cannot write; the catch swaps in a fixed
    // rejection so the front-end still gets valid JSON.
    return out.dump(-1, ' ', false, json::Value::error_handler_t::strict);
  } catch (const std::exception&) {
    json::Value failed = {{"ok", false}, {"error", std::string("the result could not be written as JSON")}};
    return failed.dump();
  }
}

namespace {

// One command call as its own task: arguments, state, body, reply.
Task<void> run_command(AppHandle app, const CommandSpec* spec, std::shared_ptr<const CommandBodies> bodies,
                       Invocation call) {
  Reply reply;
  try {
    // State stays null unless the spec asks for it.
    CommandCall body_call{app, nullptr, {}};
    // Arguments are read before the state check and body lookup, so bad arguments are reported
    // even for a command that has no body yet.
    body_call.args = read_arguments(*spec, call.body, [&bodies](std::string_view record, bool list) {
      return bodies->record_reader(record, list);
    });
    if (spec->needs_state) {
      body_call.state = app.state();
      if (!body_call.state) throw CommandRejected(state_not_managed(spec->name));
    }
    const CommandBody* body = bodies->find(spec->name);
    // A table command with no registered body rejects with "Command {} is not available yet".
    if (!body) throw CommandRejected(command_not_available_yet(spec->name));
    // The task holds its own shared_ptr to the bodies, keeping them alive while the body is
    // awaited.
    reply = Reply::resolve(co_await (*body)(std::move(body_call)));
  } catch (const std::exception& e) {
    reply = Reply::reject(e.what());
  } catch (...) {
    reply = Reply::reject("unknown failure");
  }
  // Sent after the try block, so success, a rejection and a body's failure all end in exactly one
  // reply.
  call.reply(std::move(reply));
}

}  // namespace

Dispatcher::Dispatcher(AppHandle app, CommandBodies bodies, std::vector<ShellCommand> shell_commands)
    : app_(std::move(app)),
      bodies_(std::make_shared<const CommandBodies>(std::move(bodies))),
      shell_commands_(std::move(shell_commands)) {}

bool Dispatcher::dispatch_command(Invocation& call) {
  if (const CommandSpec* spec = find_command(call.command)) {
    // Answered synchronously on the main thread instead of spawning a task.
    if (spec->name == "get_proxy_port") {
      get_proxy_port(std::move(call));
    } else {
      app_.runtime().spawn(run_command(app_, spec, bodies_, std::move(call)), "[Command]");
    }
    return true;
  }
  // Shell commands are searched only after the table misses, so a table name wins over a shell
  // command of the same name.
  for (const auto& shell_command : shell_commands_) {
    if (shell_command.name == call.command) {
      shell_command.run(app_, std::move(call));
      return true;
    }
  }
  return false;
}

void Dispatcher::handle(Invocation call) {
  if (dispatch_command(call)) return;
  call.reply(Reply::reject(command_not_found(call.command)));
}

// Answered at once on the main thread: the stream proxy's port, fixed at start-up.
void Dispatcher::get_proxy_port(Invocation call) {
  auto state = app_.state();
  // A state without a proxy exists only in tests that build their own; answer as if unmanaged.
  if (!state || !state->proxy) return call.reply(Reply::reject(state_not_managed("get_proxy_port")));
  call.reply(Reply::resolve(json::Value(state->proxy->port)));
}

}  // namespace rh::shell
