#pragma once
// Events held for a page that cannot take them yet, bounded. Progress and position events
// ("download-progress", "player://time-pos" and the like) come many a second and each one
// supersedes the one before, so when the backlog is full the oldest of them goes first; other
// events (status changes, errors, results) go only when no progress event is left to drop.
//
//   EventBacklog held(4096);
//   held.push("download-status", frame);
//   for (auto& e : held.take()) deliver(e.text);

#include <cstddef>
#include <deque>
#include <list>
#include <string>
#include <string_view>
#include <vector>

namespace rh::shell {

// Whether the event only reports how far something has got, superseded by the next one.
bool is_progress_event(std::string_view name);

class EventBacklog {
 public:
  struct Event {
    std::string name;
    std::string text;  // what is delivered: a payload, or a whole frame
  };

  explicit EventBacklog(std::size_t limit) : limit_(limit) {}

  void push(std::string name, std::string text);
  // Every held event in emission order; the backlog is empty afterwards.
  std::vector<Event> take();
  bool empty() const noexcept { return events_.empty(); }
  std::size_t size() const noexcept { return events_.size(); }

 private:
  using List = std::list<Event>;
  std::size_t limit_;
  List events_;                          // emission order
  std::deque<List::iterator> progress_;  // the progress events among them, oldest first
};

}  // namespace rh::shell
