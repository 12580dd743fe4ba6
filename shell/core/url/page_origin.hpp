#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// "scheme://host[:port]" of an absolute URL that has a host (default ports left out), as a
// page's location.protocol + "//" + location.host gives it; nothing for other URLs.
std::optional<std::string> origin_of(std::string_view url);

}  // namespace vorn
