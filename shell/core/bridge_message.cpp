#include "core/bridge_message.hpp"


namespace vorn {

namespace {
using json = nlohmann::json;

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
  json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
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
