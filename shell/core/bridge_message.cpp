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

// Takes the call apart: the arguments are moved out of the parsed message, not copied.
std::variant<BridgeCall, MalformedMessage> decode_call(json& call) {
  const json* kind = member(call, "kind");
  if (kind == nullptr || !kind->is_string()) return MalformedMessage{"call without a kind"};
  const auto& name = kind->get_ref<const std::string&>();
  if (name == "invoke") {
    const json* command = member(call, "command");
    if (command == nullptr || !command->is_string()) {
      return MalformedMessage{"invoke without a command name"};
    }
    const auto args = call.find("args");
    return InvokeCall{command->get<std::string>(),
                      args == call.end() || args->is_null() ? json::object() : std::move(*args)};
  }
  if (name == "listen") {
    const json* event = member(call, "event");
    // A name that is not a string cannot pass the name rule; it is refused with the same message.
    return ListenCall{event != nullptr && event->is_string() ? event->get<std::string>() : ""};
  }
  if (name == "session-key") return SessionKeyCall{};
  return MalformedMessage{"unknown call kind"};
}

// Whether a container of the text opens inside more than kMaxNestingDepth others. A scan of its
// own, because the reader's callback, which could count the same, makes reading several times
// slower, and a batch of ten thousand calls is read at once.
bool nested_too_deeply(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (depth > kMaxNestingDepth) return true;
      ++depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}
}  // namespace

std::variant<BridgeMessage, BridgeBatch, MalformedMessage> decode_bridge_message(
    std::string_view text) {
  if (nested_too_deeply(text)) return MalformedMessage{"message nested too deeply"};
  if (!text.starts_with('{')) {
    const auto line_end = text.find('\n');
    if (line_end == std::string_view::npos) return MalformedMessage{"message without origin"};
    json calls = json::parse(text.substr(line_end + 1), nullptr, /*allow_exceptions=*/false);
    if (!calls.is_array()) return MalformedMessage{"batch is not a JSON array"};
    BridgeBatch batch{std::string(text.substr(0, line_end)), {}};
    batch.calls.reserve(calls.size());
    for (json& entry : calls) {
      if (!entry.is_object()) {
        batch.calls.push_back({nullptr, MalformedMessage{"call is not a JSON object"}});
        continue;
      }
      const auto id = entry.find("id");
      json call_id = id == entry.end() ? json(nullptr) : std::move(*id);
      batch.calls.push_back({std::move(call_id), decode_call(entry)});
    }
    return batch;
  }
  json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return MalformedMessage{"message is not a JSON object"};
  const json* origin = member(message, "origin");
  const auto call = message.find("call");
  if (origin == nullptr || !origin->is_string() || call == message.end() || !call->is_object()) {
    return MalformedMessage{"message without origin or call"};
  }
  auto decoded = decode_call(*call);
  if (auto* malformed = std::get_if<MalformedMessage>(&decoded)) return *malformed;
  return BridgeMessage{origin->get<std::string>(), std::move(std::get<BridgeCall>(decoded))};
}

std::string encode_call(const BridgeCall& call, const json& id) {
  json text = {{"id", id}};
  if (const auto* invoke = std::get_if<InvokeCall>(&call)) {
    text["kind"] = "invoke";
    text["command"] = invoke->command;
    text["args"] = invoke->args;
  } else if (const auto* listen = std::get_if<ListenCall>(&call)) {
    text["kind"] = "listen";
    text["event"] = listen->event;
  } else {
    text["kind"] = "session-key";
  }
  return text.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string encode_reply_value(const json& value) {
  std::string text = R"({"ok":true,"value":)";
  text += value.dump(-1, ' ', false, json::error_handler_t::replace);
  text += '}';
  return text;
}

std::string encode_reply_error(std::string_view message) {
  std::string text = R"({"ok":false,"error":)";
  text += json(message).dump(-1, ' ', false, json::error_handler_t::replace);
  text += '}';
  return text;
}

std::string encode_event(std::string_view name, const json& payload) {
  return json{{"name", name}, {"payload", payload}}.dump(-1, ' ', false,
                                                         json::error_handler_t::replace);
}

}  // namespace vorn
