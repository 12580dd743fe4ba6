/*
 * Keeps the clicked addresses in the view's own state and finds them again by exact text.
 */
#include "gtk/navigation/user_clicks.hpp"

#include <algorithm>

#include "gtk/view_state.hpp"

namespace vorn::gtk {

namespace {
constexpr std::size_t kKept = 16;
}  // namespace

void remember_user_click(WebKitWebView* view, const std::string& address) {
  auto& clicks = view_state(view).user_clicks;
  clicks.push_back(address);
  // The seventeenth address pushes out the oldest; a repeated one takes another place.
  if (clicks.size() > kKept) clicks.pop_front();
}

bool was_user_click(WebKitWebView* view, const std::string& address) {
  const auto& clicks = view_state(view).user_clicks;
  return std::find(clicks.begin(), clicks.end(), address) != clicks.end();
}

}  // namespace vorn::gtk
