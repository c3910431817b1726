/*
 * Defines the test:reply_text command. It checks the piece and count arguments, rejects bad ones
 * at once, and otherwise spawns a runtime coroutine that may sleep and then resolves with the
 * built text.
 */
#include "support/reply_text.hpp"

#include <chrono>
#include <cstdint>
#include <string>

#include "core/runtime.hpp"

namespace rh::test {

namespace {

std::string pieces(const std::string& piece, std::uint64_t count) {
  std::string text;
  // The reserve allows eight bytes per piece for the index and colon. For piece "ab" and count 3,
  // the text is "0:ab1:ab2:ab".
  text.reserve(count * (piece.size() + 8));
  for (std::uint64_t i = 0; i < count; ++i) {
    text += std::to_string(i);
    text += ':';
    text += piece;
  }
  return text;
}

}  // namespace

shell::ShellCommand reply_text_command() {
  return {"test:reply_text", [](const shell::AppHandle& app, shell::Invocation call) {
            const json::Value& args = call.body.json;
            // A negative count is rejected here because the count is later read as std::uint64_t;
            // a count that is not an integer is rejected too.
            if (!args.is_object() || !args.contains("piece") || !args["piece"].is_string() ||
                !args.contains("count") || !args["count"].is_number_integer() || args["count"].get<std::int64_t>() < 0) {
              call.reply(shell::Reply::reject("test:reply_text needs a piece (text) and a count"));
              return;
            }
            // after_ms defaults to zero, in which case the task replies without sleeping.
            const auto after = std::chrono::milliseconds(args.value("after_ms", 0));
            // Parameters, not captures: a coroutine's frame keeps its parameters alive.
            app.runtime().spawn([](std::string piece, std::uint64_t count, std::chrono::milliseconds after,
                                   shell::ReplyFn reply) -> Task<void> {
              if (after.count() > 0) co_await sleep_for(after);
              reply(shell::Reply::resolve(pieces(piece, count)));
            }(args["piece"].get<std::string>(), args["count"].get<std::uint64_t>(), after, call.reply));
          }};
}

}  // namespace rh::test
