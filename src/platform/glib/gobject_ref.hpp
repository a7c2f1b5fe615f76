#pragma once

#include <glib-object.h>

#include <utility>

namespace parlowen {

// Owns one reference of a GObject; copy and move take and drop references as they should.
template <class T>
class GObjectRef {
 public:
  GObjectRef() = default;
  // Takes over a reference the caller already owns (a "transfer full" return value).
  static GObjectRef adopt(T* object) { return GObjectRef(object); }
  // Takes a new reference of an object someone else owns.
  static GObjectRef share(T* object) {
    if (object != nullptr) g_object_ref(object);
    return GObjectRef(object);
  }

  GObjectRef(const GObjectRef& other) : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(object_);
  }
  GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectRef& operator=(GObjectRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectRef() {
    if (object_ != nullptr) g_object_unref(object_);
  }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit GObjectRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};

}  // namespace parlowen
