#pragma once
// A program running in headless bridge mode for tests: started with a temporary HOME and
// XDG_DATA_HOME and a known token, its port read from its "[Bridge] listening" line.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/shell_child_process.hpp"
#include "support/shell_http.hpp"

namespace rh::test {

inline constexpr const char* kBridgeTestToken = "test-token-0123456789";

// The program binary of this build (RH_BINARY_DIR is defined for the test programs only).
#ifdef RH_BINARY_DIR
inline std::string program_binary() { return RH_BINARY_DIR "/src/reelharbour"; }
#endif

class BridgeProcess {
 public:
  // Starts `argv` (which must ask for --bridge) and waits for the port line. `extra_env` is
  // applied after the defaults.
  explicit BridgeProcess(std::vector<std::string> argv,
                         std::map<std::string, std::optional<std::string>> extra_env = {});

  std::uint16_t port() const { return port_; }
  ChildProcess& child() { return *child_; }
  const TempDir& home() const { return home_; }

  // POST /invoke/{command} with the token; the reply's JSON ({"ok":...}).
  nlohmann::json invoke(const std::string& command, const std::string& body = "{}");
  // Any request; a Host of 127.0.0.1:{port} is added unless given.
  HttpReply send(HttpRequest request);

 private:
  TempDir home_;
  std::unique_ptr<ChildProcess> child_;
  std::uint16_t port_ = 0;
};

}  // namespace rh::test
