/*
 * Builds the fixed rejection texts with fmt::format, each placing its arguments into one template.
 * The parameter order differs between functions: invalid_args takes the key first, while
 * missing_required_key and bytes_payload_for_key take the command first.
 */
#include "shell/command_errors.hpp"

#include <fmt/format.h>

namespace rh::shell {

std::string command_not_found(std::string_view command) {
  return fmt::format("Command {} not found", command);
}

std::string command_not_available_yet(std::string_view command) {
  return fmt::format("Command {} is not available yet", command);
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  // Key comes before command in both parameters and text, e.g. key "page" on "expand_shelf" gives
  // "invalid args `page` for command `expand_shelf`: " followed by the reason.
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_required_key(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string bytes_payload_for_key(std::string_view command, std::string_view key) {
  return fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                     command, key);
}

std::string state_not_managed(std::string_view command) {
  return fmt::format(
      "state not managed for field `state` on command `{}`. You must call `.manage()` before using "
      "this command",
      command);
}

}  // namespace rh::shell
