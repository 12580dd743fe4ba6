#include "core/url/loopback_host.hpp"

#include <algorithm>

namespace vorn {

bool is_loopback_host(const std::string& hostname) {
  if (hostname == "localhost" || hostname == "[::1]") return true;
  // The parser serialises IPv4 hosts in dotted decimal, so 127.0.0.0/8 starts with "127.".
  return hostname.rfind("127.", 0) == 0 &&
         std::all_of(hostname.begin(), hostname.end(),
                     [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

}  // namespace vorn
