#include "core/bridge_message.hpp"

namespace vorn {

namespace {
using json = nlohmann::json;

// The reader itself keeps no recursion, but copying or printing a JSON value recurses once per
// level, and a page can send arguments nested a hundred thousand levels deep. Messages are held to
// a depth far beyond anything a page command takes.
constexpr int kMaxNestingDepth = 128;

const json* member(const json& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::variant<BridgeCall, MalformedMessage> decode_call(const json& call) {
  const json* kind = member(call, "kind");
  if (kind == nullptr || !kind->is_string()) return MalformedMessage{"call without a kind"};
  const auto& name = kind->get_ref<const std::string&>();
  if (name == "invoke") {
    const json* command = member(call, "command");
    if (command == nullptr || !command->is_string()) {
      return MalformedMessage{"invoke without a command name"};
    }
    const json* args = member(call, "args");
    return InvokeCall{command->get<std::string>(),
                      args == nullptr || args->is_null() ? json::object() : *args};
  }
  if (name == "listen") {
    const json* event = member(call, "event");
    // A name that is not a string cannot pass the name rule; it is refused with the same message.
    return ListenCall{event != nullptr && event->is_string() ? event->get<std::string>() : ""};
  }
  if (name == "session-key") return SessionKeyCall{};
  return MalformedMessage{"unknown call kind"};
}
}  // namespace

std::variant<BridgeMessage, MalformedMessage> decode_bridge_message(std::string_view text) {
  bool too_deep = false;
  const json::parser_callback_t limit_depth = [&too_deep](int depth, json::parse_event_t, json&) {
    too_deep = too_deep || depth > kMaxNestingDepth;
    return !too_deep;  // once too deep, keep nothing more
  };
  json message = json::parse(text, limit_depth, /*allow_exceptions=*/false);
  if (too_deep) return MalformedMessage{"message nested too deeply"};
  if (!message.is_object()) return MalformedMessage{"message is not a JSON object"};
  const json* origin = member(message, "origin");
  const json* call = member(message, "call");
  if (origin == nullptr || !origin->is_string() || call == nullptr || !call->is_object()) {
    return MalformedMessage{"message without origin or call"};
  }
  auto decoded = decode_call(*call);
  if (auto* malformed = std::get_if<MalformedMessage>(&decoded)) return *malformed;
  return BridgeMessage{origin->get<std::string>(), std::move(std::get<BridgeCall>(decoded))};
}

std::string encode_reply_value(const json& value) {
  return json{{"ok", true}, {"value", value}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string encode_reply_error(std::string_view message) {
  return json{{"ok", false}, {"error", message}}.dump(-1, ' ', false,
                                                      json::error_handler_t::replace);
}

std::string encode_event(std::string_view name, const json& payload) {
  return json{{"name", name}, {"payload", payload}}.dump(-1, ' ', false,
                                                         json::error_handler_t::replace);
}

}  // namespace vorn
