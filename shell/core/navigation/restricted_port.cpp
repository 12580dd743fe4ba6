/*
 * Looks an address's port up in a fixed table by binary search, so the table must stay in
 * ascending order or entries will be missed.
 */
#include "core/navigation/restricted_port.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "core/url/url.hpp"

namespace vorn {

namespace {

// The Fetch Standard's bad ports, in order. cmake/VornSettings.cmake refuses the same list for the
// remote address.
constexpr std::uint16_t kRestrictedPorts[] = {
    0,    1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,
    37,   42,   43,   53,   69,   77,   79,   87,   95,   101,  102,  103,  104,  109,
    110,  111,  113,  115,  117,  119,  123,  135,  137,  139,  143,  161,  179,  389,
    427,  465,  512,  513,  514,  515,  526,  530,  531,  532,  540,  548,  554,  556,
    563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720, 1723, 2049, 3659, 4045,
    4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080};

}  // namespace

bool has_restricted_port(std::string_view address) {
  const auto parsed = url::parse(address);
  // An address that does not parse is reported as unrestricted, so false does not mean that it is
  // valid.
  if (!parsed || (parsed->scheme() != "https" && parsed->scheme() != "http")) return false;
  const auto port = parsed->port_number();
  // No port from the parser gives false. Port 6000 is in the table and gives true; 8080 falls
  // between 6697 and 10080 and gives false.
  return port &&
         std::binary_search(std::begin(kRestrictedPorts), std::end(kRestrictedPorts), *port);
}

}  // namespace vorn
