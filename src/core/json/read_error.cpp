/*
 * Builds the two forms of ReadError, keeping the bare reason apart from the message.
 */
#include "core/json/read_error.hpp"

#include <fmt/format.h>

namespace rh::json {

// Without a position, what() is the bare reason and line and column stay 0.
ReadError::ReadError(std::string reason) : rh::Error(reason), reason_(std::move(reason)) {}

ReadError::ReadError(std::string reason, std::size_t line, std::size_t column)
    : rh::Error(fmt::format("{} at line {} column {}", reason, line, column)),
      reason_(std::move(reason)),
      line_(line),
      column_(column) {}

}  // namespace rh::json
