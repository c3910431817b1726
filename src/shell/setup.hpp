#pragma once
// The start-up hook: creates every shared service once, in a fixed order, and registers
// AppState. Runs once on the main thread after the window "main" exists. A step that the
// program cannot run without ends the program with its fixed message.

#include "platform/environment.hpp"
#include "shell/app_handle.hpp"

namespace rh::shell {

void setup_application(const AppHandle& app, const platform::Environment& env);

// "HWND(0x1a2b)" for the title-bar log line.
std::string format_native_handle(std::int64_t handle);

}  // namespace rh::shell
