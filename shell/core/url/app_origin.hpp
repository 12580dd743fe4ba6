#pragma once

#include <string_view>

namespace vorn {

// The application origin: fixed, so that what pages store under it survives restarts.
inline constexpr std::string_view kAppScheme = "vorn-app";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "vorn-app://localhost";
inline constexpr std::string_view kAppRootUrl = "vorn-app://localhost/";

}  // namespace vorn
