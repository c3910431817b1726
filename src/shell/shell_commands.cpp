#include "shell/shell_commands.hpp"

#include "core/error.hpp"
#include "platform/url_opener.hpp"

namespace rh::shell {

namespace {

// Reads `url` (text) and `with` (must be absent: only the default handler is used), then
// opens the URL on the blocking pool.
void open_url(const AppHandle& app, Invocation call) {
  const json::Value& args = call.body.json;
  if (call.body.raw_bytes || !args.is_object() || !args.contains("url") || !args["url"].is_string())
    return call.reply(Reply::reject("open_url needs a text `url`"));
  if (args.contains("with") && !args["with"].is_null())
    return call.reply(Reply::reject("open_url opens URLs with the default handler only"));
  std::string url = args["url"].get<std::string>();
  if (!platform::opener_allows(url)) return call.reply(Reply::reject("Not allowed to open url " + url));
  asio::post(app.runtime().blocking_pool(), [url = std::move(url), reply = std::move(call.reply)] {
    try {
      platform::open_with_system(url);
      reply(Reply::resolve(nullptr));
    } catch (const std::exception& e) {
      reply(Reply::reject(e.what()));
    }
  });
}

}  // namespace

std::vector<ShellCommand> builtin_shell_commands() {
  return {ShellCommand{"plugin:opener|open_url", &open_url}};
}

}  // namespace rh::shell
