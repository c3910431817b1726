#pragma once
// Events on their way to the page in the window: queued in emission order from any thread,
// held while the page is not ready (before its ready signal, and again while a new page
// loads), and handed over as one script of calls to the page's event function. At most
// kHeldLimit events wait; past that, progress events are dropped first (event_backlog.hpp).

#include <cstddef>
#include <mutex>
#include <string>

#include "shell/event_backlog.hpp"

namespace rh::shell {

class PageEvents {
 public:
  static constexpr std::size_t kHeldLimit = 4096;

  // Any thread. True when the caller should schedule a delivery on the main thread.
  bool push(std::string name, std::string payload_json);
  // Main thread. The page said it is ready: true when queued events should be delivered now.
  bool page_ready();
  // Main thread. A new page is loading: hold events until it is ready.
  void page_loading();
  // Main thread. The script delivering every queued event in order; "" when there is none or
  // the page is not ready.
  std::string take_script();

 private:
  std::mutex mutex_;
  EventBacklog queue_{kHeldLimit};  // guarded by mutex_
  bool ready_ = false;             // guarded by mutex_
  bool delivery_scheduled_ = false;  // guarded by mutex_
};

// The name of the page's event function.
inline constexpr const char* kPageEmitFunction = "__reelharbour_emit";

}  // namespace rh::shell
