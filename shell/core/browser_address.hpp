#pragma once

#include <optional>
#include <string_view>

namespace vorn {

// Which addresses `open_oauth_url` hands to the desktop's default handler: https addresses, and
// http addresses of this computer (a loopback host, as a local sign-in service uses). Anything
// else (file:, smb:, another application's scheme, vorn: itself) would start a program outside
// the web view's sandbox, so it is refused.
//
// Gives the fixed reason for refusing `address`, or nothing when it may be opened. The text is
// passed on unchanged when it is accepted, so it must read as the parser reads it: no spaces or
// control characters around it and no tab or line break inside, which the parser would drop but
// the desktop would not.
std::optional<std::string_view> browser_address_refusal(std::string_view address);

inline constexpr std::string_view kInvalidAddressReason = "the address is not valid";
inline constexpr std::string_view kAddressNotAllowedReason =
    "only https addresses, and http addresses of this computer, can be opened";

}  // namespace vorn
