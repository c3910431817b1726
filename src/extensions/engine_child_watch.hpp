#pragma once
// What the program knows of the engine process it started itself: the child (while one is
// tracked), whether the program is stopping (then no new engine is started), and who wants to
// hear when the engine ends without being asked to. Shared between the EngineClient and the
// watcher thread of each child, so a child that ends after its client has gone finds nobody.

#include <functional>
#include <memory>
#include <mutex>

#include "extensions/engine_child.hpp"

namespace rh::extensions {

class EngineChildWatch {
 public:
  using Listener = std::function<void()>;

  // Called on the watcher thread of a child that ended without end() being asked for.
  void set_unexpected_exit_listener(Listener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
  }

  // Runs `spawn` under the watch's lock and tracks the child it returns, unless the program
  // is stopping; then nothing is started and the result is null.
  template <class Spawn>
  std::shared_ptr<EngineChild> start(Spawn spawn) {
    std::lock_guard lock(mutex_);
    if (closed_) return nullptr;
    child_ = spawn();
    return child_;
  }

  // The tracked child, if any (possibly already ended).
  std::shared_ptr<EngineChild> child() const {
    std::lock_guard lock(mutex_);
    return child_;
  }

  // From now on no engine is started; hands back the tracked child to be ended.
  std::shared_ptr<EngineChild> close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    return child_;
  }
  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  // The watcher thread's report: the listener is told when the tracked child ended on its own.
  void child_ended(const EngineChild* child, bool expected) {
    Listener listener;
    {
      std::lock_guard lock(mutex_);
      if (child_.get() != child || expected || closed_) return;
      listener = listener_;
    }
    if (listener) listener();
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<EngineChild> child_;
  Listener listener_;
  bool closed_ = false;
};

}  // namespace rh::extensions
