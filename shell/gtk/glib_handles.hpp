#pragma once

// Small owning handles for GLib's objects, values and errors, for the backend and the web-process
// module alike (which has GLib but not GTK).
#include <gio/gio.h>

#include <memory>

namespace vorn::gtk {

// Frees with `Free` what it holds, if anything.
template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* held) const {
    if (held != nullptr) Free(held);
  }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, FreeWith<g_object_unref>>;
using GCharPtr = std::unique_ptr<gchar, FreeWith<g_free>>;
using GStrvPtr = std::unique_ptr<gchar*, FreeWith<g_strfreev>>;
using GVariantPtr = std::unique_ptr<GVariant, FreeWith<g_variant_unref>>;
using GBytesPtr = std::unique_ptr<GBytes, FreeWith<g_bytes_unref>>;
using GHashTablePtr = std::unique_ptr<GHashTable, FreeWith<g_hash_table_unref>>;
// A list that holds no reference to its elements.
using GListPtr = std::unique_ptr<GList, FreeWith<g_list_free>>;

// A list of objects that it holds a reference to each of.
struct GObjectListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using GObjectListPtr = std::unique_ptr<GList, GObjectListFree>;

// The error that a GLib call reports through its `GError**`, freed when this goes:
// `call(..., error.out())`, then `if (error) ... error->message`.
class GErrorPtr {
 public:
  GErrorPtr() = default;
  GErrorPtr(const GErrorPtr&) = delete;
  GErrorPtr& operator=(const GErrorPtr&) = delete;
  GErrorPtr(GErrorPtr&&) = delete;
  GErrorPtr& operator=(GErrorPtr&&) = delete;
  ~GErrorPtr() { g_clear_error(&error_); }

  // Clears an error held before, for the next call to fill.
  GError** out() {
    g_clear_error(&error_);
    return &error_;
  }
  GError* get() const { return error_; }
  const GError* operator->() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }

 private:
  GError* error_ = nullptr;
};

}  // namespace vorn::gtk
