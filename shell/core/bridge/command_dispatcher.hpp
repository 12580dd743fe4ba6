#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/backend.hpp"

namespace vorn {

enum class Dispatch { kKnown, kUnknown };

inline constexpr std::string_view kAppVersion = VORN_VERSION;

// Answers one page call. Returns kUnknown, leaving the reply untouched, for a name that is not one
// of the commands; otherwise the call is answered now (greet, get_app_version) or when its
// background task ends (open_oauth_url).
Dispatch dispatch_command(std::string_view command, const nlohmann::json& args, CallReply& reply,
                          const CommandContext& context);

// Whether dispatch_command answers a call of this name before it returns: true for every name but
// the commands that answer from a background task. Unknown names count as answered at once, since
// the bridge rejects them there and then.
bool command_answers_at_once(std::string_view command);

std::string command_not_found_message(std::string_view command);

}  // namespace vorn
