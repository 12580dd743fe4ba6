/*
 * Launches an address's default handler, returning nothing on success or a message copied out
 * before its GError is freed.
 */
#include "gio_url_opener.hpp"

#include <gio/gio.h>

namespace vorn::gtk {

std::optional<std::string> GioUrlOpener::open(const std::string& address) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) return std::nullopt;
  std::string message = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return message;
}

}  // namespace vorn::gtk
