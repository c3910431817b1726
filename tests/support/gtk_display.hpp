#pragma once
// GTK on the X display, for tests that make windows in their own process. While many window
// tests start at once, opening the display has now and then failed for a moment (seen twice in
// whole runs, never alone), so it is tried again for up to 30 s before the test gives up.

#include <gtk/gtk.h>

#include <chrono>
#include <thread>

namespace rh::test {

inline bool open_gtk_display() {
  using namespace std::chrono_literals;
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  while (!gtk_init_check(nullptr, nullptr)) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(200ms);
  }
  return true;
}

}  // namespace rh::test
