/*
 * Runs posted jobs at once on the calling thread, has no windows, and appends each delivered event
 * to a list guarded by a mutex. deliver_event wakes wait_for through a condition variable, so a
 * test thread can block until an event with a given name is recorded.
 */
#include "support/recording_host.hpp"

namespace rh::test {

void RecordingHost::post_main(std::function<void()> job) { job(); }

void RecordingHost::deliver_event(std::string name, std::string payload_json) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back({std::move(name), std::move(payload_json)});
  }
  changed_.notify_all();
}

shell::Window* RecordingHost::window(std::string_view) { return nullptr; }

std::vector<RecordedEvent> RecordingHost::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::optional<RecordedEvent> RecordingHost::wait_for(std::string_view name, std::chrono::milliseconds deadline) {
  std::unique_lock lock(mutex_);
  std::optional<RecordedEvent> found;
  // The predicate scans the whole list on each wakeup, so an event delivered before the call is
  // found at once; the earliest event with that name is returned.
  changed_.wait_for(lock, deadline, [&] {
    for (const auto& e : events_) {
      if (e.name == name) {
        found = e;
        return true;
      }
    }
    return false;
  });
  return found;
}

shell::AppHandle recording_app(Runtime& runtime, std::shared_ptr<RecordingHost> host) {
  return shell::AppHandle(runtime, std::move(host), std::make_shared<shell::AppContext>());
}

}  // namespace rh::test
