/*
 * Keeps events in a std::list so that a progress event can be erased from the middle through a
 * stored iterator. List iterators stay valid across other insertions and erasures. progress_
 * indexes those events oldest first.
 */
#include "shell/event_backlog.hpp"

#include <array>
#include <utility>

namespace rh::shell {

bool is_progress_event(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kProgress{"download-progress", "player://time-pos",
                                                             "player://cache-time", "player://buffering-percent"};
  for (std::string_view p : kProgress)
    if (name == p) return true;
  return false;
}

void EventBacklog::push(std::string name, std::string text) {
  const bool progress = is_progress_event(name);
  events_.push_back({std::move(name), std::move(text)});
  // std::prev(end) is the element just appended.
  if (progress) progress_.push_back(std::prev(events_.end()));
  // Size grows by one per push, so dropping one event restores the bound. With limit 2 holding
  // [status, progress], pushing a status drops the progress event, leaving both statuses.
  if (events_.size() <= limit_) return;
  if (!progress_.empty()) {
    events_.erase(progress_.front());
    progress_.pop_front();
  } else {
    events_.pop_front();  // nothing but status events: the bound still holds
  }
}

std::vector<EventBacklog::Event> EventBacklog::take() {
  std::vector<Event> out;
  out.reserve(events_.size());
  for (Event& e : events_) out.push_back(std::move(e));
  // Both containers are cleared together so no iterator in progress_ outlives its element.
  events_.clear();
  progress_.clear();
  return out;
}

}  // namespace rh::shell
