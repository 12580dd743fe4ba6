#include "gtk/faults/error_page.hpp"

#include "gtk/navigation/top_frame_guard.hpp"
#include "gtk/view_state.hpp"

namespace vorn::gtk {

namespace {
// The failed address lives on the view, so that every part of the backend that reloads it finds
// the same one.
std::optional<ShownError>& shown_error_of(WebKitWebView* view) {
  return view_state(view).shown_error;
}
}  // namespace

bool shows_error_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return shown_error_of(view).has_value() && uri != nullptr && uri == kErrorPageUrl;
}

std::optional<ErrorReason> shown_error_reason(WebKitWebView* view) {
  if (!shows_error_page(view)) return std::nullopt;
  return shown_error_of(view)->reason;
}

void show_error_page(WebKitWebView* view, ErrorReason reason, const std::string& failed_address) {
  std::string address = failed_address;
  if (shows_error_page(view)) address = shown_error_of(view)->failed_address;
  const std::string html = error_page_html(reason, address);
  shown_error_of(view) = ShownError{reason, std::move(address)};
  webkit_web_view_load_alternate_html(view, html.c_str(), std::string(kErrorPageUrl).c_str(),
                                      nullptr);
}

void reload_page(WebKitWebView* view) {
  // A page of neither window origin is never reloaded: the remote application is loaded instead.
  const bool home = reloads_home(view);
  // A stuck web process never handles the request; it is ended first. WebKit reports that ending
  // as asked for by the application, which crash recovery leaves alone, and the load below starts
  // a fresh process.
  if (webkit_web_view_get_is_web_process_responsive(view) == FALSE) {
    webkit_web_view_terminate_web_process(view);
  }
  if (home) {
    load_home(view);
    return;
  }
  if (!shows_error_page(view)) {
    webkit_web_view_reload(view);
    return;
  }
  const std::string address = shown_error_of(view)->failed_address;
  shown_error_of(view).reset();
  webkit_web_view_load_uri(view, address.c_str());
}

bool take_error_page_retry(WebKitWebView* view, const std::string& address) {
  if (!is_error_retry_address(address) || !shows_error_page(view)) return false;
  // Loaded from an idle callback: starting a load inside the policy decision of another one
  // would cut that decision short.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* target = static_cast<WebKitWebView*>(data);
        if (shows_error_page(target)) reload_page(target);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
  return true;
}

}  // namespace vorn::gtk
