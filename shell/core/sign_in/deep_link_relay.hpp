#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorn {

inline constexpr std::string_view kOAuthCallbackEvent = "oauth-callback";

using EmitEvent = std::function<void(std::string_view name, const nlohmann::json& payload)>;

// The payload a link yields: its non-empty fragment, else its non-empty query, else nothing.
// A link that does not parse as an absolute URL yields nothing.
std::optional<std::string> deep_link_payload(std::string_view link);

// Emits one oauth-callback event per link that yields a payload, in list order. Never logs.
void relay_deep_links(std::span<const std::string> links, const EmitEvent& emit);

}  // namespace vorn
