#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vorn {

// Build-time values by name, written into the page assets in place of their "@NAME@"
// placeholders; a name is a letter or "_" followed by letters, digits and "_".
using Defines = std::map<std::string, std::string, std::less<>>;

bool is_define_name(std::string_view name);

// Replaces every "@NAME@" whose NAME is in `defines` by its value, in one pass from left to
// right: a value is never scanned again, and "@" that does not open a known name stays as is.
std::string substitute_defines(std::string_view text, const Defines& defines);

}  // namespace vorn
