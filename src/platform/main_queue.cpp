#include "platform/main_queue.hpp"

#include <glib.h>

#include <deque>
#include <mutex>

namespace rh::platform {

namespace {

struct MainQueue {
  std::mutex mutex;
  std::deque<std::function<void()>> jobs;  // guarded by mutex
  bool flush_scheduled = false;            // guarded by mutex
};

MainQueue& queue() {
  static MainQueue* q = new MainQueue();  // lives for the process; jobs may be posted at exit
  return *q;
}

gboolean flush(gpointer) {
  auto& q = queue();
  std::deque<std::function<void()>> jobs;
  {
    std::lock_guard lock(q.mutex);
    jobs.swap(q.jobs);
    q.flush_scheduled = false;
  }
  for (auto& job : jobs) job();
  return G_SOURCE_REMOVE;
}

}  // namespace

void post_to_main(std::function<void()> job) {
  auto& q = queue();
  std::lock_guard lock(q.mutex);
  q.jobs.push_back(std::move(job));
  if (!q.flush_scheduled) {
    q.flush_scheduled = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &flush, nullptr, nullptr);
  }
}

}  // namespace rh::platform
