#pragma once

#include <string>

namespace vorn {

// Whether `hostname` (as the URL parser serialises it) names this computer: "localhost", an IPv4
// address of 127.0.0.0/8, or [::1].
bool is_loopback_host(const std::string& hostname);

}  // namespace vorn
