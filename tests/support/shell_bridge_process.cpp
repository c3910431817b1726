/*
 * Starts the program as a child process with a temporary home, the test token and a free engine
 * port, then reads the bridge's port from its standard output. Later requests go to that port on
 * loopback; invoke adds the token header and turns any reply other than 200 into an exception.
 */
#include "support/shell_bridge_process.hpp"

#include <stdexcept>

#include "support/free_port.hpp"

namespace rh::test {

BridgeProcess::BridgeProcess(std::vector<std::string> argv,
                             std::map<std::string, std::optional<std::string>> extra_env) {
  // USERPROFILE is unset with std::nullopt rather than given a value, so only HOME and
  // XDG_DATA_HOME point into the temporary folder.
  std::map<std::string, std::optional<std::string>> env = {
      {"HOME", home_.path()},
      {"XDG_DATA_HOME", home_.path() + "/data"},
      {"USERPROFILE", std::nullopt},
      {"REELHARBOUR_BRIDGE_TOKEN", std::string(kBridgeTestToken)},
      // The engine the program starts gets a port of its own, apart from other tests'.
      {"REELHARBOUR_ENGINE_PORT", std::to_string(free_port())},
  };
  // Extra entries replace the defaults key by key, and a value of std::nullopt unsets that
  // variable.
  for (auto& [k, v] : extra_env) env[k] = v;
  child_ = std::make_unique<ChildProcess>(std::move(argv), std::move(env));
  const std::string prefix = "[Bridge] listening on http://127.0.0.1:";
  auto line = child_->line_matching([&](const std::string& l) { return l.starts_with(prefix); });
  if (!line) {
    child_->wait(std::chrono::seconds(5));
    throw std::runtime_error("the bridge printed no port line; stderr: " + child_->stderr_text());
  }
  // The port is the text after the prefix; stoi stops at the first character that is not a digit,
  // so a trailing "/" is ignored.
  port_ = static_cast<std::uint16_t>(std::stoi(line->substr(prefix.size())));
}

nlohmann::json BridgeProcess::invoke(const std::string& command, const std::string& body) {
  HttpRequest req;
  req.method = "POST";
  req.target = "/invoke/" + command;
  req.headers = {{"X-Bridge-Token", kBridgeTestToken}, {"Content-Type", "application/json"}};
  req.body = body;
  HttpReply reply = http_send(port_, req);
  if (reply.status != 200) throw std::runtime_error("invoke answered HTTP " + std::to_string(reply.status));
  return nlohmann::json::parse(reply.body);
}

HttpReply BridgeProcess::send(HttpRequest request) { return http_send(port_, request); }

}  // namespace rh::test
