/*
 * Joins protocol and host itself because Url::origin gives "null" for non-special schemes such as
 * the application's own.
 */
#include "core/url/page_origin.hpp"

#include "core/url/url.hpp"

namespace vorn {

std::optional<std::string> origin_of(std::string_view address) {
  const auto parsed = url::parse(address);
  if (!parsed) return std::nullopt;
  std::string host = parsed->host();
  if (host.empty()) return std::nullopt;
  return parsed->protocol() + "//" + host;
}

}  // namespace vorn
