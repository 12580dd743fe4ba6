/*
 * Keeps the state as GObject data on the view itself, so later calls find the same object and a
 * returned reference dies with the view.
 */
#include "gtk/view_state.hpp"

namespace vorn::gtk {

namespace {
constexpr const char* kViewStateKey = "vorn-view-state";
}  // namespace

ViewState& view_state(WebKitWebView* view) {
  auto* state = static_cast<ViewState*>(g_object_get_data(G_OBJECT(view), kViewStateKey));
  if (state == nullptr) {
    state = new ViewState();
    g_object_set_data_full(G_OBJECT(view), kViewStateKey, state,
                           [](gpointer p) { delete static_cast<ViewState*>(p); });
  }
  return *state;
}

}  // namespace vorn::gtk
