#pragma once
// A read-only view of environment variables, so that path rules can be computed over a given
// table in tests and over the process environment in the program.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace rh::platform {

class Environment {
 public:
  using Lookup = std::function<std::optional<std::string>(std::string_view name)>;

  explicit Environment(Lookup lookup) : lookup_(std::move(lookup)) {}

  // The process environment (getenv).
  static Environment process();
  // A fixed table; names not in it are unset.
  static Environment from_map(std::map<std::string, std::string, std::less<>> vars);

  // The value of a variable, or nothing when it is unset.
  std::optional<std::string> raw(std::string_view name) const { return lookup_(name); }
  // The value when it is set, not empty and valid UTF-8; nothing otherwise.
  std::optional<std::string> text(std::string_view name) const;

 private:
  Lookup lookup_;
};

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace rh::platform
