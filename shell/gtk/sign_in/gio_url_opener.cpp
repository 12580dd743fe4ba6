#include "gtk/sign_in/gio_url_opener.hpp"

#include <gio/gio.h>

#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

namespace {
// A web address whose scheme no installed application handles, not even as a second choice.
bool no_application_for_web_address(const std::string& address) {
  GCharPtr scheme(g_uri_parse_scheme(address.c_str()));
  if (!scheme || (g_strcmp0(scheme.get(), "https") != 0 && g_strcmp0(scheme.get(), "http") != 0)) {
    return false;
  }
  GObjectPtr<GAppInfo> handler(g_app_info_get_default_for_uri_scheme(scheme.get()));
  return !handler;
}
}  // namespace

std::optional<std::string> GioUrlOpener::open(const std::string& address) {
  GErrorPtr error;
  if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, error.out())) return std::nullopt;
  std::string message = error ? error->message : "unknown error";
  if (no_browser_ && no_application_for_web_address(address)) no_browser_();
  return message;
}

}  // namespace vorn::gtk
