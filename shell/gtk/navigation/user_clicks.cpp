#include "gtk/navigation/user_clicks.hpp"

#include <algorithm>
#include <deque>

namespace vorn::gtk {

namespace {
constexpr const char* kClicksKey = "vorn-user-clicks";
constexpr std::size_t kKept = 16;

std::deque<std::string>* clicks_of(WebKitWebView* view) {
  return static_cast<std::deque<std::string>*>(g_object_get_data(G_OBJECT(view), kClicksKey));
}
}  // namespace

void remember_user_click(WebKitWebView* view, const std::string& address) {
  auto* clicks = clicks_of(view);
  if (clicks == nullptr) {
    clicks = new std::deque<std::string>();
    g_object_set_data_full(G_OBJECT(view), kClicksKey, clicks,
                           [](gpointer p) { delete static_cast<std::deque<std::string>*>(p); });
  }
  clicks->push_back(address);
  if (clicks->size() > kKept) clicks->pop_front();
}

bool was_user_click(WebKitWebView* view, const std::string& address) {
  const auto* clicks = clicks_of(view);
  return clicks != nullptr && std::find(clicks->begin(), clicks->end(), address) != clicks->end();
}

}  // namespace vorn::gtk
