#pragma once

#include <string_view>

namespace vorn {

// Whether `address` is a web address (http or https) on a port that the web view never connects
// to: the ports of other kinds of service (mail, shell, X11, ...) that a page could otherwise
// talk to, as web browsers agree on them. A load of such an address ends on an empty document.
bool has_restricted_port(std::string_view address);

}  // namespace vorn
