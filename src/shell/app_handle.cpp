/*
 * AppHandle holds a shared Core, so every copy of a handle sees the same runtime, host, context
 * and one-time state. run_on_main and emit forward work to the host. The runtime is kept as a raw
 * pointer and must outlive every copy.
 */
#include "shell/app_handle.hpp"

#include <mutex>

namespace rh::shell {

struct AppHandle::Core {
  Runtime* runtime;
  std::shared_ptr<ShellHost> host;
  std::shared_ptr<const AppContext> context;
  mutable std::mutex state_mutex;
  std::shared_ptr<const AppState> state;  // guarded by state_mutex; set once
};

AppHandle::AppHandle(Runtime& runtime, std::shared_ptr<ShellHost> host,
                     std::shared_ptr<const AppContext> context)
    : core_(std::make_shared<Core>()) {
  core_->runtime = &runtime;
  core_->host = std::move(host);
  core_->context = std::move(context);
}

Runtime& AppHandle::runtime() const noexcept { return *core_->runtime; }
const AppContext& AppHandle::context() const noexcept { return *core_->context; }
ShellHost& AppHandle::host() const noexcept { return *core_->host; }

void AppHandle::run_on_main(std::function<void()> job) const { core_->host->post_main(std::move(job)); }

// Accepts only non-empty names made of ASCII letters, digits and "-/:_".
bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool AppHandle::emit(std::string_view event, const json::Value& payload) const {
  if (!is_valid_event_name(event)) return false;
  std::string text;
  try {
    // The strict handler throws on invalid UTF-8, so nothing is delivered unless the whole payload
    // serializes.
    text = payload.dump(-1, ' ', false, json::Value::error_handler_t::strict);
  } catch (const std::exception&) {
    return false;  // text that is not valid UTF-8 cannot be sent
  }
  core_->host->deliver_event(std::string(event), std::move(text));
  return true;
}

bool AppHandle::manage(std::shared_ptr<const AppState> state) const {
  std::lock_guard lock(core_->state_mutex);
  // Only the first call succeeds; later calls return false and leave the stored state unchanged.
  if (core_->state) return false;
  core_->state = std::move(state);
  return true;
}

std::shared_ptr<const AppState> AppHandle::state() const {
  std::lock_guard lock(core_->state_mutex);
  // The shared pointer is copied under the lock, so the caller keeps the state alive without
  // holding the mutex.
  return core_->state;
}

}  // namespace rh::shell
