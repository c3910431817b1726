#pragma once
// Jobs for the GTK main thread, posted from any thread and run in the order posted.

#include <functional>

namespace rh::platform {

// Queues `job` to run on the thread of GLib's default main context. Any thread; always queued,
// never run inside the call, so jobs keep their order whoever posts them.
void post_to_main(std::function<void()> job);

}  // namespace rh::platform
