#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// Which addresses `open_oauth_url` hands to the desktop's default handler: https addresses, and
// http addresses of this computer (a loopback host, as a local sign-in service uses). Anything
// else (file:, smb:, another application's scheme, vorn: itself) would start a program outside
// the web view's sandbox, so it is refused.
//
// The handler is given the URL parser's serialisation of the address, never the text as it came,
// so that it reads the host that was checked, however it reads addresses itself (a backslash
// before `@` is a path to the parser, a userinfo separator to others). An address holding a
// control character (C0 or DEL) anywhere, or a space around it, is refused as not valid: the
// parser drops or escapes them where a handler, or a C string, would not.
struct BrowserLaunch {
  std::string href;                         // what to open; empty when refused
  std::optional<std::string_view> refusal;  // the fixed reason, when refused
};

BrowserLaunch browser_launch(std::string_view address);

inline constexpr std::string_view kInvalidAddressReason = "the address is not valid";
inline constexpr std::string_view kAddressNotAllowedReason =
    "only https addresses, and http addresses of this computer, can be opened";

}  // namespace vorn
