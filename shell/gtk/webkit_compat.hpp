#pragma once

// The one place that includes GTK and WebKit, with small owning handles for their objects.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace vorn::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

}  // namespace vorn::gtk
