#pragma once
// The headless bridge's event fan-out: every event goes, in emission order, to every open
// event stream. Events emitted before the first stream opens are held for it, as the page
// subscribes only once it has loaded; and each stream holds what its client has not read yet.
// Both are bounded the same way (progress events dropped first: event_backlog.hpp), so a page
// that never comes, or a client that stops reading, costs a bounded amount of memory.

#include <boost/asio/experimental/concurrent_channel.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/runtime.hpp"
#include "shell/event_backlog.hpp"

namespace rh::shell {

class EventStream {
 public:
  static constexpr std::size_t kQueuedLimit = 4096;

  explicit EventStream(asio::any_io_executor ex) : wake_(ex, 1) {}

  // Frames queued since the last call, in order. Called by the stream's own task.
  std::vector<std::string> take();
  // Waits until at least one frame is queued (returns at once if one already is).
  Task<void> wait();
  void close();

 private:
  friend class EventHub;
  void push(std::string name, std::string frame);  // any thread

  std::mutex mutex_;
  EventBacklog frames_{kQueuedLimit};  // guarded by mutex_
  asio::experimental::concurrent_channel<void(boost::system::error_code)> wake_;
};

class EventHub {
 public:
  static constexpr std::size_t kHeldLimit = 4096;

  // Formats and queues one event for every stream. Any thread.
  void publish(const std::string& name, const std::string& payload_json);
  std::shared_ptr<EventStream> subscribe(asio::any_io_executor ex);
  void unsubscribe(const std::shared_ptr<EventStream>& stream);

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<EventStream>> streams_;  // guarded by mutex_
  EventBacklog held_{kHeldLimit};                       // guarded by mutex_; until the first stream
  bool had_stream_ = false;                             // guarded by mutex_
};

// One server-sent event: "event: {name}\ndata: {payload}\n\n".
std::string sse_frame(const std::string& name, const std::string& payload_json);

}  // namespace rh::shell
