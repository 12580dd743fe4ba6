#pragma once

#include <optional>
#include <string>

#include "core/faults/error_page.hpp"
#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// Shows the error page of `reason` in `view` in place of `failed_address`, which the view keeps
// so that the page's button, or reload_page(), loads it again. When the view already shows an
// error page, the address that failed first is kept.
void show_error_page(WebKitWebView* view, ErrorReason reason, const std::string& failed_address);

// Whether `view` shows an error page right now.
bool shows_error_page(WebKitWebView* view);

// The reason of the error page that `view` shows right now, if it shows one.
std::optional<ErrorReason> shown_error_reason(WebKitWebView* view);

// Loads the page again: the failed address while an error page shows, else the current page. A
// web process that does not answer is ended first.
void reload_page(WebKitWebView* view);

// For the navigation policy: true when `address` is the error page's button pressed on the error
// page that `view` shows; the failed address is then loaded, and the caller drops the navigation.
bool take_error_page_retry(WebKitWebView* view, const std::string& address);

}  // namespace vorn::gtk
