#pragma once

#include <glib.h>

#include <memory>

namespace parlowen {

// Frees a GLib allocation with the function that owns its kind.
template <auto Free>
struct GlibFree {
  template <class T>
  void operator()(T* pointer) const {
    Free(pointer);
  }
};

// Owners of the GLib allocations that are not GObjects (those use GObjectRef).
using GCharOwner = std::unique_ptr<gchar, GlibFree<g_free>>;
using GErrorOwner = std::unique_ptr<GError, GlibFree<g_error_free>>;
using GBytesOwner = std::unique_ptr<GBytes, GlibFree<g_bytes_unref>>;
using GChecksumOwner = std::unique_ptr<GChecksum, GlibFree<g_checksum_free>>;

}  // namespace parlowen
