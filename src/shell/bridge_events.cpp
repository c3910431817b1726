/*
 * Implements the headless bridge's event fan-out. EventHub::publish formats each event once as an
 * SSE frame. It either holds the frame until the first subscriber arrives or pushes it to every
 * open EventStream. Each stream queues frames under its own lock and signals a one-slot channel;
 * its serving task awaits that channel, then calls take.
 */
#include "shell/bridge_events.hpp"

#include <algorithm>

namespace rh::shell {

std::string sse_frame(const std::string& name, const std::string& payload_json) {
  // JSON text written without indentation holds no line breaks, so one data line carries it.
  return "event: " + name + "\ndata: " + payload_json + "\n\n";
}

std::vector<std::string> EventStream::take() {
  std::vector<EventBacklog::Event> taken;
  {
    std::lock_guard lock(mutex_);
    taken = frames_.take();
  }
  std::vector<std::string> out;
  out.reserve(taken.size());
  for (auto& e : taken) out.push_back(std::move(e.text));
  return out;
}

Task<void> EventStream::wait() {
  {
    std::lock_guard lock(mutex_);
    // Checked under the lock so a frame pushed before this call is not missed; a wake that push
    // has already sent also ends the wait at once.
    if (!frames_.empty()) co_return;
  }
  co_await wake_.async_receive(asio::use_awaitable);
}

void EventStream::close() { wake_.close(); }

void EventStream::push(std::string name, std::string frame) {
  {
    std::lock_guard lock(mutex_);
    frames_.push(std::move(name), std::move(frame));
  }
  // try_send does nothing when the slot is already full, so many pushes between reads cost one
  // wake, and take collects them all.
  wake_.try_send(boost::system::error_code{});  // one pending wake is enough
}

void EventHub::publish(const std::string& name, const std::string& payload_json) {
  std::string frame = sse_frame(name, payload_json);
  std::lock_guard lock(mutex_);
  // Held frames go only to the first subscriber; later streams see only events published after
  // they join.
  if (!had_stream_) {
    held_.push(name, std::move(frame));
    return;
  }
  for (auto& s : streams_) s->push(name, frame);
}

std::shared_ptr<EventStream> EventHub::subscribe(asio::any_io_executor ex) {
  auto stream = std::make_shared<EventStream>(ex);
  std::lock_guard lock(mutex_);
  if (!had_stream_) {
    had_stream_ = true;
    for (auto& held : held_.take()) stream->push(std::move(held.name), std::move(held.text));
  }
  streams_.push_back(stream);
  return stream;
}

void EventHub::unsubscribe(const std::shared_ptr<EventStream>& stream) {
  std::lock_guard lock(mutex_);
  streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

}  // namespace rh::shell
