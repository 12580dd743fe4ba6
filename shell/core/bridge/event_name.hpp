#pragma once

#include <string_view>

namespace vorn {

inline constexpr std::string_view kInvalidEventNameMessage =
    "invalid args `event` for command `listen`: Event name must include only alphanumeric "
    "characters, `-`, `/`, `:` and `_`.";

// Event names are non-empty UTF-8 made of Unicode letters and digits, '-', '/', ':' and '_'.
bool is_valid_event_name(std::string_view name);

}  // namespace vorn
