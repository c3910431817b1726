/*
 * Builds Error texts that append the description of their cause, turns any exception_ptr into
 * text, and wraps the exception in flight with rethrow_with.
 */
#include "core/error.hpp"

namespace rh {
namespace {

std::string chain_text(const std::string& message, const std::exception_ptr& cause) {
  if (!cause) return message;
  // A cause that is itself a chained Error already holds its chain in what(), so nesting yields
  // "a: b: c".
  return message + ": " + describe(cause);
}

}  // namespace

Error::Error(const std::string& message) : std::runtime_error(message), message_(message) {}

Error::Error(const std::string& message, std::exception_ptr cause)
    : std::runtime_error(chain_text(message, cause)), message_(message), cause_(std::move(cause)) {}

std::string describe(const std::exception& e) { return e.what(); }

std::string describe(const std::exception_ptr& e) {
  if (!e) return {};
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    // Exceptions not derived from std::exception get fixed text.
    return "unknown error";
  }
}

void rethrow_with(const std::string& message) { throw Error(message, std::current_exception()); }

}  // namespace rh
