/*
 * Builds the test shell commands. echo and fail reply from spawned runtime coroutines, and emit
 * posts its loop to the runtime executor. wait and release share one static list of pending reply
 * functions: wait adds to it, and release empties it and resolves each entry.
 */
#include "support/shell_test_commands.hpp"

#include <cstdio>
#include <thread>

#include "core/log.hpp"

namespace rh::test {

namespace {

using shell::AppHandle;
using shell::Invocation;
using shell::Reply;

// Main thread only (shell commands run there).
std::vector<shell::ReplyFn>& waiting() {
  static std::vector<shell::ReplyFn> replies;
  return replies;
}

json::Value arg(const Invocation& call, const char* key) {
  // A missing key or a body that is not an object gives JSON null, so test:echo without a value
  // resolves with null.
  if (call.body.json.is_object() && call.body.json.contains(key)) return call.body.json[key];
  return nullptr;
}

}  // namespace

std::vector<shell::ShellCommand> shell_test_commands() {
  return {
      {"test:echo",
       [](const AppHandle& app, Invocation call) {
         // Parameters, not captures: a coroutine's frame keeps its parameters alive.
         app.runtime().spawn([](json::Value value, shell::ReplyFn reply) -> Task<void> {
           reply(Reply::resolve(std::move(value)));
           co_return;
         }(arg(call, "value"), call.reply));
       }},
      {"test:fail",
       [](const AppHandle& app, Invocation call) {
         app.runtime().spawn([](shell::ReplyFn reply) -> Task<void> {
           reply(Reply::reject("deliberate failure"));
           co_return;
         }(call.reply));
       }},
      {"test:wait", [](const AppHandle&, Invocation call) { waiting().push_back(std::move(call.reply)); }},
      {"test:release",
       [](const AppHandle&, Invocation call) {
         // The list is swapped out before any reply is sent, so a reply that leads to a new
         // test:wait is kept for the next release; the number returned counts only those released
         // now.
         auto replies = std::exchange(waiting(), {});
         for (auto& r : replies) r(Reply::resolve("released"));
         call.reply(Reply::resolve(replies.size()));
       }},
      {"test:emit",
       [](const AppHandle& app, Invocation call) {
         const std::string name = arg(call, "name").get<std::string>();
         const int count = arg(call, "count").get<int>();
         // app and name are captured by value so the posted job stays valid after the handler
         // returns. The reply is sent only after all count events have been emitted.
         asio::post(app.runtime().executor(), [app, name, count, reply = call.reply] {
           for (int i = 0; i < count; ++i) app.emit(name, json::Value{{"i", i}});
           reply(Reply::resolve(nullptr));
         });
       }},
      {"test:report",
       [](const AppHandle&, Invocation call) {
         log::out("[Test] report {}", call.body.json.dump());
         call.reply(Reply::resolve(nullptr));
       }},
  };
}

void emit_early_events(const AppHandle& app) {
  std::thread worker([app] {
    // The worker is joined at once, so all five events are emitted from a thread other than the
    // caller's and before this function returns.
    for (int i = 0; i < 5; ++i) app.emit("test://early", json::Value{{"i", i}});
  });
  worker.join();
}

}  // namespace rh::test
