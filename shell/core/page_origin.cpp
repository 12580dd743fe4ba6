/*
 * Reduces addresses to origin strings and compares those as plain text, so an entry in a list
 * matches only when it is spelled exactly as origin_of writes it.
 */
#include "core/page_origin.hpp"

#include <algorithm>

#include "core/url/url.hpp"

namespace vorn {

std::optional<std::string> origin_of(std::string_view address) {
  const auto parsed = url::parse(address);
  if (!parsed) return std::nullopt;
  std::string host = parsed->host();
  if (host.empty()) return std::nullopt;
  return parsed->protocol() + "//" + host;
}

bool call_origin_allowed(std::string_view view_url, std::string_view reported_origin,
                         std::span<const std::string> allowed) {
  const auto view_origin = origin_of(view_url);
  if (!view_origin || *view_origin != reported_origin) return false;
  return std::find(allowed.begin(), allowed.end(), reported_origin) != allowed.end();
}

}  // namespace vorn
