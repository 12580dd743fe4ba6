#include "core/bridge/bridge_message.hpp"

#include <simdjson.h>

#include <cstdint>
#include <optional>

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

// A call is a JSON array, [id, kind, name, args]: the page's number for the call, echoed in its
// answer; the kind's number (CallKind); the command of an invoke call or the event of a listen
// call; and the arguments of an invoke call, which may be left out. Further items are ignored.
enum CallItem : std::size_t { kIdItem, kKindItem, kNameItem, kArgsItem };

// The parts of a call that decoding looks at, whichever reader read it.
struct CallFields {  // NOLINT(bugprone-exception-escape): a null JSON value never throws
  std::optional<std::uint64_t> kind;  // only when an integer that is not negative
  std::optional<std::string> name;    // only when a string
  json args;                          // null when absent
};

std::variant<BridgeCall, MalformedMessage> decode_call(CallFields& fields) {
  if (!fields.kind) return MalformedMessage{"call without a kind"};
  switch (*fields.kind) {
    case static_cast<std::uint64_t>(CallKind::kInvoke):
      if (!fields.name) return MalformedMessage{"invoke without a command name"};
      return InvokeCall{std::move(*fields.name),
                        fields.args.is_null() ? json::object() : std::move(fields.args)};
    case static_cast<std::uint64_t>(CallKind::kListen):
      // A name that is not a string cannot pass the name rule; it is refused with the same
      // message.
      return ListenCall{fields.name ? std::move(*fields.name) : std::string()};
    case static_cast<std::uint64_t>(CallKind::kSessionKey):
      if (fields.name == "end") return EndSessionCall{};
      return SessionKeyCall{};
    default:
      return MalformedMessage{"unknown call kind"};
  }
}

std::optional<std::string> string_item(const json& call, std::size_t index) {
  if (index >= call.size() || !call[index].is_string()) return std::nullopt;
  return call[index].get<std::string>();
}

// A kind is an integer written without a fraction or an exponent and not below zero; "-0" is 0,
// as the fast reader sees it.
std::optional<std::uint64_t> kind_item(const json& call) {
  if (kKindItem >= call.size()) return std::nullopt;
  const json& kind = call[kKindItem];
  if (!kind.is_number_integer() || (!kind.is_number_unsigned() && kind.get<std::int64_t>() < 0)) {
    return std::nullopt;
  }
  return kind.get<std::uint64_t>();
}

// Takes the call apart: the id and the arguments are moved out of the parsed message, not copied.
std::variant<BridgeCall, MalformedMessage> decode_call(json& call, json* id) {
  if (id != nullptr && !call.empty()) *id = std::move(call[kIdItem]);
  CallFields fields{kind_item(call), string_item(call, kNameItem), json()};
  if (call.size() > kArgsItem) fields.args = std::move(call[kArgsItem]);
  return decode_call(fields);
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

// The fast reader: reads well-formed messages without building a tree of the whole batch; only
// the arguments and the id of each call become JSON values. Whatever it cannot read is read
// again by the general reader, which names the fault.
json to_json(const simdjson::dom::element& element) {
  switch (element.type()) {
    case simdjson::dom::element_type::ARRAY: {
      json array = json::array();
      const simdjson::dom::array items = element.get_array().value_unsafe();
      for (const auto item : items) array.push_back(to_json(item));
      return array;
    }
    case simdjson::dom::element_type::OBJECT: {
      json object = json::object();
      const simdjson::dom::object fields = element.get_object().value_unsafe();
      for (const auto field : fields) {
        object[std::string(field.key)] = to_json(field.value);
      }
      return object;
    }
    case simdjson::dom::element_type::STRING:
      return std::string(element.get_string().value_unsafe());
    case simdjson::dom::element_type::INT64: {
      // The general reader keeps integers that are not negative as unsigned.
      const std::int64_t number = element.get_int64().value_unsafe();
      return number >= 0 ? json(static_cast<std::uint64_t>(number)) : json(number);
    }
    case simdjson::dom::element_type::UINT64:
      return element.get_uint64().value_unsafe();
    case simdjson::dom::element_type::DOUBLE:
      return element.get_double().value_unsafe();
    case simdjson::dom::element_type::BOOL:
      return element.get_bool().value_unsafe();
    case simdjson::dom::element_type::NULL_VALUE:
      break;
  }
  return nullptr;
}

std::optional<std::string> string_value(const simdjson::dom::element& element) {
  if (!element.is_string()) return std::nullopt;
  return std::string(element.get_string().value_unsafe());
}

std::optional<std::uint64_t> kind_value(const simdjson::dom::element& element) {
  // As the general reader takes it (kind_item).
  std::uint64_t kind = 0;
  if ((!element.is_int64() && !element.is_uint64()) ||
      element.get_uint64().get(kind) != simdjson::SUCCESS) {
    return std::nullopt;
  }
  return kind;
}

std::variant<BridgeCall, MalformedMessage> decode_call(const simdjson::dom::array& call, json* id) {
  CallFields fields;
  std::size_t index = 0;
  for (const auto item : call) {
    switch (index++) {
      case kIdItem:
        if (id != nullptr) *id = to_json(item);
        break;
      case kKindItem:
        fields.kind = kind_value(item);
        break;
      case kNameItem:
        fields.name = string_value(item);
        break;
      case kArgsItem:
        fields.args = to_json(item);
        break;
      default:
        return decode_call(fields);
    }
  }
  return decode_call(fields);
}

// Messages up to this size are read with a parser kept by the thread, whose buffers stay in place
// from one message to the next: allocating and first touching them again costs more than reading
// a large batch. A larger message gets a parser of its own, so that one burst of calls does not
// hold its buffers for the rest of the run.
constexpr std::size_t kKeptParserCapacity = std::size_t{1} << 20;

using ReadResult = std::variant<BridgeMessage, BatchTaken, MalformedMessage>;

std::optional<ReadResult> read_fast(std::string_view text, simdjson::dom::parser& parser,
                                    BatchCallSink& sink) {
  if (!text.starts_with('{')) {
    const auto line_end = text.find('\n');
    if (line_end == std::string_view::npos) return std::nullopt;
    const std::string_view body = text.substr(line_end + 1);
    simdjson::dom::element calls;
    if (parser.parse(body.data(), body.size()).get(calls) != simdjson::SUCCESS) {
      return std::nullopt;
    }
    if (!calls.is_array()) return MalformedMessage{"batch is not a JSON array"};
    const simdjson::dom::array entries = calls.get_array().value_unsafe();
    sink.begin(text.substr(0, line_end), entries.size());
    for (const auto entry : entries) {
      if (!entry.is_array()) {
        sink.take({nullptr, MalformedMessage{"call is not a JSON array"}});
        continue;
      }
      json id;
      auto call = decode_call(entry.get_array().value_unsafe(), &id);
      sink.take({std::move(id), std::move(call)});
    }
    return BatchTaken{};
  }
  simdjson::dom::element message;
  if (parser.parse(text.data(), text.size()).get(message) != simdjson::SUCCESS) {
    return std::nullopt;
  }
  if (!message.is_object()) return MalformedMessage{"message is not a JSON object"};
  std::optional<std::string> origin;
  std::optional<simdjson::dom::element> call;
  const simdjson::dom::object fields = message.get_object().value_unsafe();
  for (const auto field : fields) {
    if (field.key == "origin") {
      origin = string_value(field.value);
    } else if (field.key == "call") {
      call = field.value;
    }
  }
  if (!origin || !call || !call->is_array()) {
    return MalformedMessage{"message without origin or call"};
  }
  auto decoded = decode_call(call->get_array().value_unsafe(), nullptr);
  if (auto* malformed = std::get_if<MalformedMessage>(&decoded)) return *malformed;
  return BridgeMessage{std::move(*origin), std::move(std::get<BridgeCall>(decoded))};
}

// The general reader, for a text whose nesting has been checked.
ReadResult read_generally(std::string_view text, BatchCallSink& sink) {
  if (!text.starts_with('{')) {
    const auto line_end = text.find('\n');
    if (line_end == std::string_view::npos) return MalformedMessage{"message without origin"};
    json calls = json::parse(text.substr(line_end + 1), nullptr, /*allow_exceptions=*/false);
    if (!calls.is_array()) return MalformedMessage{"batch is not a JSON array"};
    sink.begin(text.substr(0, line_end), calls.size());
    for (json& entry : calls) {
      if (!entry.is_array()) {
        sink.take({nullptr, MalformedMessage{"call is not a JSON array"}});
        continue;
      }
      json id;
      auto call = decode_call(entry, &id);
      sink.take({std::move(id), std::move(call)});
    }
    return BatchTaken{};
  }
  json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return MalformedMessage{"message is not a JSON object"};
  const json* origin = member(message, "origin");
  const auto call = message.find("call");
  if (origin == nullptr || !origin->is_string() || call == message.end() || !call->is_array()) {
    return MalformedMessage{"message without origin or call"};
  }
  auto decoded = decode_call(*call, nullptr);
  if (auto* malformed = std::get_if<MalformedMessage>(&decoded)) return *malformed;
  return BridgeMessage{origin->get<std::string>(), std::move(std::get<BridgeCall>(decoded))};
}

// Gathers the calls of a batch for the callers that want them all at once.
class GatheringSink final : public BatchCallSink {
 public:
  void begin(std::string_view origin, std::size_t count) override {
    batch_.origin = origin;
    batch_.calls.reserve(count);
  }
  void take(BatchCall call) override { batch_.calls.push_back(std::move(call)); }
  BridgeBatch& batch() { return batch_; }

 private:
  BridgeBatch batch_;
};

std::variant<BridgeMessage, BridgeBatch, MalformedMessage> gather(ReadResult read,
                                                                  GatheringSink& sink) {
  if (auto* message = std::get_if<BridgeMessage>(&read)) return std::move(*message);
  if (auto* malformed = std::get_if<MalformedMessage>(&read)) return std::move(*malformed);
  return std::move(sink.batch());
}

}  // namespace

std::variant<BridgeMessage, BatchTaken, MalformedMessage> read_bridge_message(std::string_view text,
                                                                              BatchCallSink& sink) {
  if (nested_too_deeply(text)) return MalformedMessage{"message nested too deeply"};
  // The sink may itself read a message while it takes the calls of this one; the kept parser
  // still holds this message then, so that reading gets a parser of its own.
  thread_local bool kept_in_use = false;
  std::optional<ReadResult> read;
  if (text.size() <= kKeptParserCapacity && !kept_in_use) {
    thread_local simdjson::dom::parser kept(kKeptParserCapacity);
    kept_in_use = true;
    struct Release {
      ~Release() { kept_in_use = false; }
    } release;
    read = read_fast(text, kept, sink);
  } else {
    simdjson::dom::parser own;
    read = read_fast(text, own, sink);
  }
  if (read) return std::move(*read);
  return read_generally(text, sink);
}

std::variant<BridgeMessage, BridgeBatch, MalformedMessage> decode_bridge_message(
    std::string_view text) {
  GatheringSink sink;
  return gather(read_bridge_message(text, sink), sink);
}

std::variant<BridgeMessage, BridgeBatch, MalformedMessage> decode_bridge_message_generally(
    std::string_view text) {
  if (nested_too_deeply(text)) return MalformedMessage{"message nested too deeply"};
  GatheringSink sink;
  return gather(read_generally(text, sink), sink);
}

std::string encode_call(const BridgeCall& call, const json& id) {
  json text = json::array({id});
  if (const auto* invoke = std::get_if<InvokeCall>(&call)) {
    text.push_back(CallKind::kInvoke);
    text.push_back(invoke->command);
    text.push_back(invoke->args);
  } else if (const auto* listen = std::get_if<ListenCall>(&call)) {
    text.push_back(CallKind::kListen);
    text.push_back(listen->event);
  } else {
    text.push_back(CallKind::kSessionKey);
    if (std::holds_alternative<EndSessionCall>(call)) text.push_back("end");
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
