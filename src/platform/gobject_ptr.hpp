#pragma once
// Owning handles for GLib objects held past a call.

#include <glib-object.h>

#include <utility>

namespace rh::platform {

// One reference to a GObject; unref'd on destruction.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns (a "transfer full" return value).
  explicit GObjectPtr(T* owned) : p_(owned) {}
  GObjectPtr(const GObjectPtr& o) : p_(o.p_) {
    if (p_) g_object_ref(p_);
  }
  GObjectPtr(GObjectPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~GObjectPtr() {
    if (p_) g_object_unref(p_);
  }
  // Adds a reference to an object the caller does not own.
  static GObjectPtr ref(T* borrowed) {
    if (borrowed) g_object_ref(borrowed);
    return GObjectPtr(borrowed);
  }
  T* get() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// A GError, freed on destruction; pass out() where a GError** is asked for.
class GErrorPtr {
 public:
  GErrorPtr() = default;
  GErrorPtr(const GErrorPtr&) = delete;
  GErrorPtr& operator=(const GErrorPtr&) = delete;
  ~GErrorPtr() {
    if (e_) g_error_free(e_);
  }
  GError** out() noexcept { return &e_; }
  explicit operator bool() const noexcept { return e_ != nullptr; }
  const char* message() const noexcept { return e_ ? e_->message : ""; }

 private:
  GError* e_ = nullptr;
};

}  // namespace rh::platform
