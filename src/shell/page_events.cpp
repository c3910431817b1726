/*
 * One mutex guards the backlog and two flags. delivery_scheduled_ keeps at most one delivery
 * request pending: push and page_ready return true only to the call that sets it, and take_script
 * clears it.
 */
#include "shell/page_events.hpp"

#include "core/json/value.hpp"

namespace rh::shell {

bool PageEvents::push(std::string name, std::string payload_json) {
  std::lock_guard lock(mutex_);
  queue_.push(std::move(name), std::move(payload_json));
  // If the page is not ready or a delivery is already pending, the event just waits in the queue.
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
  std::vector<EventBacklog::Event> events;
  {
    std::lock_guard lock(mutex_);
    // Cleared even when the page is not ready, so a later page_ready can schedule delivery again.
    delivery_scheduled_ = false;
    if (!ready_) return {};
    events = queue_.take();
  }
  static constexpr std::string_view kOpen = "try{window.";
  static constexpr std::string_view kClose = ");}catch(e){console.error(e);}\n";
  std::string script;
  for (const auto& e : events) {
    // The payload is JSON text, which is a valid script expression as it stands.
    const std::string name = json::Value(e.name).dump();
    // Each call gets its own try/catch so one failing handler does not stop the later events in
    // the script.
    script.append(kOpen).append(kPageEmitFunction).append("(").append(name).append(",").append(e.text).append(kClose);
  }
  return script;
}

}  // namespace rh::shell
