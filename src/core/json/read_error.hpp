#pragma once
// The one error type of the JSON layer: a reason in serde_json's wording, and, when the value
// was read from text, the line and column where the reader stopped (both counted from 1,
// column 0 meaning "before the first character of the line").

#include <cstddef>
#include <string>

#include "core/error.hpp"

namespace rh::json {

class ReadError : public rh::Error {
 public:
  // An error found in an already-parsed value: no position.
  explicit ReadError(std::string reason);
  // An error found in text: what() is "{reason} at line {line} column {column}".
  ReadError(std::string reason, std::size_t line, std::size_t column);

  // The description alone, without the position suffix.
  const std::string& reason() const noexcept { return reason_; }
  // 0 when the error carries no position.
  std::size_t line() const noexcept { return line_; }
  std::size_t column() const noexcept { return column_; }

 private:
  std::string reason_;
  std::size_t line_ = 0;
  std::size_t column_ = 0;
};

}  // namespace rh::json
