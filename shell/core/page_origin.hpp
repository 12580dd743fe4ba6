#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorn {

// "scheme://host[:port]" of an absolute URL that has a host (default ports left out), as a
// page's location.protocol + "//" + location.host gives it; nothing for other URLs.
std::optional<std::string> origin_of(std::string_view url);

// True when the view shows a page of `reported_origin` and that origin is one of `allowed`.
// `reported_origin` comes from the bridge's world script, `view_url` from the web view itself.
bool call_origin_allowed(std::string_view view_url, std::string_view reported_origin,
                         std::span<const std::string> allowed);

}  // namespace vorn
