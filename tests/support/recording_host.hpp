#pragma once
// A ShellHost for tests: runs main-thread jobs at once on the caller, has no windows, and
// records every event delivered, in order, so a test can wait for one and read its payload.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.hpp"
#include "shell/app_handle.hpp"

namespace rh::test {

struct RecordedEvent {
  std::string name;
  std::string payload;  // as JSON text
};

class RecordingHost : public shell::ShellHost {
 public:
  void post_main(std::function<void()> job) override;
  void deliver_event(std::string name, std::string payload_json) override;
  shell::Window* window(std::string_view label) override;

  std::vector<RecordedEvent> events() const;
  // Waits until an event with this name has been delivered; nothing when the deadline passes.
  std::optional<RecordedEvent> wait_for(std::string_view name,
                                        std::chrono::milliseconds deadline = std::chrono::seconds(120));

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordedEvent> events_;  // guarded by mutex_
};

// An application handle over `host`, with an empty context and no managed state.
shell::AppHandle recording_app(Runtime& runtime, std::shared_ptr<RecordingHost> host);

}  // namespace rh::test
