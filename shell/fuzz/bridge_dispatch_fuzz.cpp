// libFuzzer target for the page bridge's native side: arbitrary bytes as the text of a bridge
// message are decoded, and an invoke call goes through the command dispatcher the way the bridge
// hands it over (unknown names are rejected by the bridge itself). The background and UI runners
// run tasks inline and the URL opener is a fake. Every call must be answered exactly once, with
// the value or the rejection message that the page commands define, and every answer must encode
// into a reply message that parses back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/bridge_message.hpp"
#include "core/call_reply.hpp"
#include "core/command_dispatcher.hpp"
#include "core/event_name.hpp"

namespace {

using json = nlohmann::json;

// What the counting sink saw of one call.
struct Answers {
  int count = 0;
  std::optional<json> value;
  std::optional<std::string> error;
};

class CountingSink : public vorn::ReplySink {
 public:
  explicit CountingSink(Answers& answers) : answers_(answers) {}
  void send_value(const json& value) override {
    ++answers_.count;
    answers_.value = value;
  }
  void send_error(const std::string& message) override {
    ++answers_.count;
    answers_.error = message;
  }

 private:
  Answers& answers_;
};

// Fails for addresses that begin with "x", the way a system without a handler for the scheme
// would; starts nothing otherwise.
class FakeOpener : public vorn::UrlOpener {
 public:
  std::optional<std::string> open(const std::string& address) override {
    if (address.starts_with("x")) return "The specified location is not supported";
    return std::nullopt;
  }
};

// The answer a call must get, worked out from the arguments on their own terms.
struct Expected {
  std::optional<json> value;
  std::string error_prefix;  // the whole message unless `prefix_only`
  bool prefix_only = false;
};

const json* StringMember(const json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it != args.end() && it->is_string() ? &*it : nullptr;
}

Expected ExpectedAnswer(const vorn::InvokeCall& call) {
  const auto argument_error = [&](const char* key) {
    const std::string prefix =
        "invalid args `" + std::string(key) + "` for command `" + call.command + "`: ";
    if (!call.args.is_object() || !call.args.contains(key)) {
      return Expected{std::nullopt,
                      prefix + "command " + call.command + " missing required key " + key};
    }
    return Expected{std::nullopt, prefix + "invalid type: ", true};
  };
  if (call.command == "greet") {
    const json* name = StringMember(call.args, "name");
    if (name == nullptr) return argument_error("name");
    return Expected{"Hello, " + name->get<std::string>() + "! Welcome to Vorn", ""};
  }
  if (call.command == "get_app_version") return Expected{std::string(vorn::kAppVersion), ""};
  if (call.command == "open_oauth_url") {
    const json* url = StringMember(call.args, "url");
    if (url == nullptr) return argument_error("url");
    if (url->get<std::string>().starts_with("x")) {
      return Expected{std::nullopt,
                      "Failed to open browser: The specified location is not supported"};
    }
    return Expected{json(nullptr), ""};
  }
  return Expected{std::nullopt, "Command " + call.command + " not found"};
}

void CheckEncodes(const std::string& reply) {
  if (!json::accept(reply)) std::abort();
}

void CheckInvoke(const vorn::InvokeCall& call) {
  static FakeOpener opener;
  static const vorn::CommandContext context{opener, [](std::function<void()> task) { task(); },
                                            [](std::function<void()> task) { task(); }};

  Answers answers;
  {
    vorn::CallReply reply(std::make_unique<CountingSink>(answers));
    // What the bridge does with the call.
    if (vorn::dispatch_command(call.command, call.args, reply, context) ==
        vorn::Dispatch::kUnknown) {
      if (reply.answered()) std::abort();  // an unknown command must leave the reply alone
      reply.reject(vorn::command_not_found_message(call.command));
    }
  }  // the reply is gone here: a call it never answered would now be rejected as dropped
  if (answers.count != 1) std::abort();

  const Expected expected = ExpectedAnswer(call);
  if (expected.value) {
    if (answers.value != expected.value) std::abort();
    CheckEncodes(vorn::encode_reply_value(*answers.value));
  } else {
    if (!answers.error) std::abort();
    if (expected.prefix_only ? !answers.error->starts_with(expected.error_prefix)
                             : *answers.error != expected.error_prefix) {
      std::abort();
    }
    CheckEncodes(vorn::encode_reply_error(*answers.error));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = vorn::decode_bridge_message(text);
  if (const auto* malformed = std::get_if<vorn::MalformedMessage>(&decoded)) {
    if (malformed->reason.empty()) std::abort();
    return 0;
  }
  const auto& message = std::get<vorn::BridgeMessage>(decoded);
  if (const auto* invoke = std::get_if<vorn::InvokeCall>(&message.call)) {
    CheckInvoke(*invoke);
  } else if (const auto* listen = std::get_if<vorn::ListenCall>(&message.call)) {
    if (vorn::is_valid_event_name(listen->event)) {
      CheckEncodes(vorn::encode_event(listen->event, json(message.origin)));
    }
  }
  return 0;
}
