#include "shell/page_events.hpp"

#include "core/json/value.hpp"

namespace rh::shell {

bool PageEvents::push(std::string name, std::string payload_json) {
  std::lock_guard lock(mutex_);
  queue_.push_back({std::move(name), std::move(payload_json)});
  if (!ready_ || delivery_scheduled_) return false;
  delivery_scheduled_ = true;
  return true;
}

bool PageEvents::page_ready() {
  std::lock_guard lock(mutex_);
  ready_ = true;
  if (queue_.empty() || delivery_scheduled_) return false;
  delivery_scheduled_ = true;
  return true;
}

void PageEvents::page_loading() {
  std::lock_guard lock(mutex_);
  ready_ = false;
}

std::string PageEvents::take_script() {
  std::deque<Event> events;
  {
    std::lock_guard lock(mutex_);
    delivery_scheduled_ = false;
    if (!ready_) return {};
    events.swap(queue_);
  }
  std::string script;
  for (const Event& e : events) {
    // The payload is JSON text, which is a valid script expression as it stands.
    script += "try{window.";
    script += kPageEmitFunction;
    script += "(" + json::Value(e.name).dump() + "," + e.payload_json + ");}catch(e){console.error(e);}\n";
  }
  return script;
}

}  // namespace rh::shell
