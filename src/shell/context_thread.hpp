#pragma once
// Builds the application context on a thread of its own with an 8 MiB stack, as the context
// builder may need a deep stack, and waits for it.

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>

#include "shell/app_context.hpp"

namespace rh::shell {

inline constexpr std::size_t kContextThreadStack = 8u * 1024u * 1024u;

struct ContextBuild {
  std::optional<AppContext> context;  // set when the builder returned
  std::exception_ptr failure;         // set when the builder threw
};

// Runs `builder` on a new thread named "rh-context" with an 8 MiB stack and joins it.
// Throws rh::Error with the system's reason when the thread cannot be created.
ContextBuild build_context_on_own_thread(const std::function<AppContext()>& builder);

}  // namespace rh::shell
