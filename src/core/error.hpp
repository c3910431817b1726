#pragma once
// Errors that carry a message and the chain of causes that led to them.
// what() formats the whole chain as "message: cause: cause".

#include <exception>
#include <stdexcept>
#include <string>

namespace rh {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message);
  // Wraps the exception currently being handled (or the given one) as the cause.
  Error(const std::string& message, std::exception_ptr cause);

  // The message of this error alone, without its causes.
  const std::string& message() const noexcept { return message_; }
  const std::exception_ptr& cause() const noexcept { return cause_; }

 private:
  std::string message_;
  std::exception_ptr cause_;
};

// The text of any exception, causes included ("message: cause: cause").
std::string describe(const std::exception_ptr& e);
std::string describe(const std::exception& e);

// Throws Error(message) with the exception being handled as its cause. Call inside catch.
[[noreturn]] void rethrow_with(const std::string& message);

// A time limit ran out.
class TimeoutError : public Error {
 public:
  using Error::Error;
};

}  // namespace rh
