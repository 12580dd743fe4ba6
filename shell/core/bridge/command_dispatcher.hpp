#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/bridge/call_reply.hpp"

namespace vorn {

// Starts the system's default handler for an address and returns without waiting for it.
// Returns the system's description of the failure, or nothing when the handler was started.
// Called from worker threads.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual std::optional<std::string> open(const std::string& address) = 0;
};

// What the dispatcher needs of the application: the opener, a way to run a task off the UI
// thread, and a way to get back onto it (page calls must be answered on the UI thread).
struct CommandContext {
  UrlOpener& opener;
  std::function<void(std::function<void()>)> run_in_background;
  std::function<void(std::function<void()>)> run_on_ui_thread;
};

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
