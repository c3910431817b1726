/*
 * Runs a context builder on a dedicated pthread with a fixed stack size and joins it before
 * returning. The ThreadJob lives on the caller's stack and is handed to the thread by pointer.
 * That only holds because the caller joins before job goes out of scope. The builder's value or
 * exception travels back in ContextBuild instead of crossing the thread boundary.
 */
#include "shell/context_thread.hpp"

#include <pthread.h>

#include <cstring>

#include "core/error.hpp"

namespace rh::shell {

namespace {

struct ThreadJob {
  const std::function<AppContext()>* builder;
  ContextBuild result;
};

void* run_job(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  pthread_setname_np(pthread_self(), "rh-context");
  try {
    job->result.context.emplace((*job->builder)());
  } catch (...) {
    job->result.failure = std::current_exception();
  }
  return nullptr;
}

// pthread attributes, destroyed on every path.
struct ThreadAttr {
  pthread_attr_t attr;
  ThreadAttr() { pthread_attr_init(&attr); }
  ~ThreadAttr() { pthread_attr_destroy(&attr); }
};

}  // namespace

ContextBuild build_context_on_own_thread(const std::function<AppContext()>& builder) {
  ThreadJob job{&builder, {}};
  ThreadAttr attr;
  int rc = pthread_attr_setstacksize(&attr.attr, kContextThreadStack);
  pthread_t thread{};
  // The thread is created only if the stack size was accepted. pthread calls return the error
  // number itself, hence strerror(rc) rather than errno.
  if (rc == 0) rc = pthread_create(&thread, &attr.attr, &run_job, &job);
  if (rc != 0) {
    throw Error(std::strerror(rc));
  }
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

}  // namespace rh::shell
