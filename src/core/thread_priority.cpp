/*
 * Raises the calling thread's niceness by kBackgroundNiceness, capped at 19, and leaves the thread
 * unchanged when its current niceness cannot be read.
 */
#include "core/thread_priority.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace rh {

void lower_this_thread_priority() noexcept {
  const auto self = static_cast<id_t>(::gettid());
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, self);  // -1 is a valid niceness: errno tells
  if (errno != 0) return;
  ::setpriority(PRIO_PROCESS, self, std::min(19, now + kBackgroundNiceness));
}

}  // namespace rh
