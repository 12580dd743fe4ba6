/*
 * Matches a command name to its handler, which answers through the CallReply. Two commands settle
 * the reply before returning; the third moves it into a background task, which passes the outcome
 * to the UI thread to be answered there.
 */
#include "core/bridge/command_dispatcher.hpp"

#include <memory>

#include "core/bridge/command_args.hpp"
#include "core/sign_in/browser_address.hpp"

namespace vorn {

namespace {

void answer_greet(const nlohmann::json& args, CallReply& reply) {
  auto name = decode_string_argument(args, "greet", "name");
  if (auto* error = std::get_if<ArgumentError>(&name)) {
    reply.reject(error->message);
    return;
  }
  reply.resolve("Hello, " + std::get<std::string>(name) + "! Welcome to Vorn");
}

void start_open_oauth_url(const nlohmann::json& args, CallReply& reply,
                          const CommandContext& context) {
  // std::function needs copyable captures; the reply travels in a shared_ptr and is answered once.
  auto shared_reply = std::make_shared<CallReply>(std::move(reply));
  // The task may run after this function has returned, so it copies the arguments and the
  // UI-thread runner. The opener is held by reference and has to outlive the task.
  context.run_in_background(
      [args, shared_reply, &opener = context.opener, to_ui = context.run_on_ui_thread] {
        auto address = decode_string_argument(args, "open_oauth_url", "url");
        // Stays empty on success; otherwise the first step to fail fills it. The opener is reached
        // only when the argument decoded and browser_launch() gave no refusal, and it receives
        // launch.href, not the page's string.
        std::optional<std::string> failure;
        if (auto* error = std::get_if<ArgumentError>(&address)) {
          failure = error->message;
        } else if (auto launch = browser_launch(std::get<std::string>(address)); launch.refusal) {
          failure = "Failed to open browser: " + std::string(*launch.refusal);
        } else if (auto opener_error = opener.open(launch.href)) {
          failure = "Failed to open browser: " + *opener_error;
        }
        to_ui([shared_reply, failure = std::move(failure)] {
          if (failure) {
            shared_reply->reject(*failure);
          } else {
            // Success has no result to report, so the promise resolves with null.
            shared_reply->resolve(nullptr);
          }
        });
      });
}

}  // namespace

Dispatch dispatch_command(std::string_view command, const nlohmann::json& args, CallReply& reply,
                          const CommandContext& context) {
  if (command == "greet") {
    answer_greet(args, reply);
  } else if (command == "get_app_version") {
    reply.resolve(std::string(kAppVersion));
  } else if (command == "open_oauth_url") {
    start_open_oauth_url(args, reply, context);
  } else {
    return Dispatch::kUnknown;
  }
  return Dispatch::kKnown;
}

// Has to agree with the chain in dispatch_command: another command that answers from a background
// task must be named here too.
bool command_answers_at_once(std::string_view command) { return command != "open_oauth_url"; }

std::string command_not_found_message(std::string_view command) {
  std::string message = "Command ";
  message.append(command).append(" not found");
  return message;
}

}  // namespace vorn
