#pragma once
// The fixed texts with which the command boundary rejects a call, made in this one place.

#include <stdexcept>
#include <string>
#include <string_view>

namespace rh::shell {

// A call rejected before its body ran; what() is the text the front-end receives.
class CommandRejected : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string command_not_found(std::string_view command);
std::string command_not_available_yet(std::string_view command);
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
std::string missing_required_key(std::string_view command, std::string_view key);
std::string bytes_payload_for_key(std::string_view command, std::string_view key);
std::string state_not_managed(std::string_view command);

}  // namespace rh::shell
