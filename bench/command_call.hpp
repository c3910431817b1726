#pragma once
// One call through the command table, waited for: the benchmarks' way to drive commands as the
// page does. Throws std::runtime_error with "{command}: {error}" when the command rejects.

#include <future>
#include <stdexcept>
#include <string>

#include "shell/dispatch.hpp"

namespace rh {

inline json::Value call_command(shell::Dispatcher& dispatcher, const char* command, const json::Value& args) {
  std::promise<shell::Reply> answered;
  auto reply = answered.get_future();
  shell::Invocation invocation{command, shell::InvokeBody{false, args},
                               [&answered](shell::Reply r) { answered.set_value(std::move(r)); }};
  dispatcher.handle(std::move(invocation));
  shell::Reply r = reply.get();
  if (!r.ok) throw std::runtime_error(std::string(command) + ": " + r.error);
  return std::move(r.value);
}

}  // namespace rh
