#pragma once
// The text a catalogue command reports for an engine request that failed: the failure's own
// message, without the causes behind it (an rh::Error's message; any other exception's what()).

#include <exception>
#include <string>

#include "core/error.hpp"

namespace rh::catalogue {

inline std::string failure_message(const std::exception& e) {
  if (const auto* error = dynamic_cast<const Error*>(&e)) return error->message();
  return e.what();
}

}  // namespace rh::catalogue
