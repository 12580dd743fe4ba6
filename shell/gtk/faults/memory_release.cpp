#include "gtk/faults/memory_release.hpp"

#include <malloc.h>

namespace vorn::gtk {

namespace {
// The release is for the whole process, so loads that finish close together share one. Touched
// on the main thread only.
bool release_pending = false;

gboolean release_free_memory(gpointer) {
  release_pending = false;
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED || release_pending) return;
  release_pending = true;
  g_idle_add_full(G_PRIORITY_LOW, release_free_memory, nullptr, nullptr);
}
}  // namespace

void install_memory_release(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace vorn::gtk
