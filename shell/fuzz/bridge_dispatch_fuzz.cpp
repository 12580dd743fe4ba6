// libFuzzer target for the page bridge's native side: arbitrary bytes as the text of a bridge
// message are decoded (by the bridge's reader and, to the same result, by the general reader), and
// an invoke call goes through the command dispatcher the way the bridge hands it over (unknown
// names are rejected by the bridge itself). The background and UI runners run tasks inline and the
// URL opener is a fake. Every call must be answered exactly once, with the value or the rejection
// message that the page commands define, and every answer must encode into a reply message that
// parses back. A batch must be answered by one JSON array with an entry per call in the calls'
// order: the answer of each call that answers at once, and a deferral for each call that answers
// later, which is then answered on its own.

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

#include "core/backend.hpp"
#include "core/bridge/batch_answers.hpp"
#include "core/bridge/bridge_message.hpp"
#include "core/bridge/command_dispatcher.hpp"
#include "core/bridge/event_name.hpp"
#include "core/sign_in/browser_address.hpp"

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
    if (address.find("unsupported") != std::string::npos) {
      return "The specified location is not supported";
    }
    return std::nullopt;
  }
};

// The answer a call must get, worked out from the arguments on their own terms.
struct Expected {
  std::optional<json> value;
  std::string error_prefix;  // the whole message unless `prefix_only`
  bool prefix_only = false;
};

const json* string_member(const json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it != args.end() && it->is_string() ? &*it : nullptr;
}

Expected expected_answer(const vorn::InvokeCall& call) {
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
    const json* name = string_member(call.args, "name");
    if (name == nullptr) return argument_error("name");
    return Expected{"Hello, " + name->get<std::string>() + "! Welcome to Vorn", ""};
  }
  if (call.command == "get_app_version") return Expected{std::string(vorn::kAppVersion), ""};
  if (call.command == "open_oauth_url") {
    const json* url = string_member(call.args, "url");
    if (url == nullptr) return argument_error("url");
    const auto launch = vorn::browser_launch(url->get<std::string>());
    if (launch.refusal) {
      return Expected{std::nullopt, "Failed to open browser: " + std::string(*launch.refusal)};
    }
    if (launch.href.find("unsupported") != std::string::npos) {
      return Expected{std::nullopt,
                      "Failed to open browser: The specified location is not supported"};
    }
    return Expected{json(nullptr), ""};
  }
  return Expected{std::nullopt, "Command " + call.command + " not found"};
}

void check_encodes(const std::string& reply) {
  if (!json::accept(reply)) std::abort();
}

FakeOpener opener;

// What the bridge does with an invoke call.
void answer(const vorn::InvokeCall& call, vorn::CallReply reply,
            const vorn::CommandContext& context) {
  if (vorn::dispatch_command(call.command, call.args, reply, context) == vorn::Dispatch::kUnknown) {
    if (reply.answered()) std::abort();  // an unknown command must leave the reply alone
    reply.reject(vorn::command_not_found_message(call.command));
  }
}

void check_answers(const vorn::InvokeCall& call, const Answers& answers) {
  if (answers.count != 1) std::abort();
  const Expected expected = expected_answer(call);
  if (expected.value) {
    if (answers.value != expected.value) std::abort();
    check_encodes(vorn::encode_reply_value(*answers.value));
  } else {
    if (!answers.error) std::abort();
    if (expected.prefix_only ? !answers.error->starts_with(expected.error_prefix)
                             : *answers.error != expected.error_prefix) {
      std::abort();
    }
    check_encodes(vorn::encode_reply_error(*answers.error));
  }
}

// A call sent on its own, as the page-world script sends a call that answers later.
void check_invoke(const vorn::InvokeCall& call) {
  static const vorn::CommandContext kInlineContext{opener,
                                                   [](std::function<void()> task) { task(); },
                                                   [](std::function<void()> task) { task(); }};
  Answers answers;
  answer(call, vorn::CallReply(std::make_unique<CountingSink>(answers)), kInlineContext);
  // The reply is gone here: a call it never answered would have been rejected as dropped.
  check_answers(call, answers);
}

// The batch is answered as the bridge answers it, while the text is read; `batch` is the same
// text decoded whole, to check the reply against.
void check_batch(std::string_view text_read, const vorn::BridgeBatch& batch) {
  // Nothing answered in the batch may start background work: that belongs to deferred calls.
  bool started_work = false;
  const vorn::CommandContext context{opener,
                                     [&](const std::function<void()>&) { started_work = true; },
                                     [&](const std::function<void()>&) { started_work = true; }};
  vorn::BatchAnswers batch_answers(
      [&](std::string_view origin, const vorn::BridgeCall& call, vorn::CallReply reply) {
        if (origin != batch.origin) std::abort();
        if (const auto* invoke = std::get_if<vorn::InvokeCall>(&call)) {
          answer(*invoke, std::move(reply), context);
        } else if (const auto* listen = std::get_if<vorn::ListenCall>(&call)) {
          if (vorn::is_valid_event_name(listen->event)) {
            reply.resolve(nullptr);
          } else {
            reply.reject(std::string(vorn::kInvalidEventNameMessage));
          }
        } else {
          std::abort();  // the session key always answers later
        }
      },
      text_read.size());
  if (!std::holds_alternative<vorn::BatchTaken>(
          vorn::read_bridge_message(text_read, batch_answers)))
    std::abort();
  const std::string text = std::move(batch_answers).text();
  if (started_work) std::abort();
  // Two lines: the answers of the calls that answer at once in order, then the calls to send again
  // on their own.
  const auto line_end = text.find('\n');
  if (line_end == std::string::npos) std::abort();
  const json answers = json::parse(text.substr(0, line_end), nullptr, false);
  const json later = json::parse(text.substr(line_end + 1), nullptr, false);
  if (!later.is_array() || !answers.is_array()) std::abort();

  std::size_t next_later = 0;
  std::size_t next_answer = 0;
  for (const auto& [id, entry] : batch.calls) {
    const auto* call = std::get_if<vorn::BridgeCall>(&entry);
    if (call != nullptr && !vorn::call_answers_at_once(*call)) {
      // Sent again on its own, the call must decode to what it was and get its one answer there.
      if (next_later >= later.size()) std::abort();
      const json& again = later[next_later++];
      if (!again.is_array() || again.empty() || again[0].dump() != id.dump()) std::abort();
      auto decoded = vorn::decode_bridge_message(json{{"origin", "o"}, {"call", again}}.dump(
          -1, ' ', false, json::error_handler_t::replace));
      const auto* message = std::get_if<vorn::BridgeMessage>(&decoded);
      if (message == nullptr || message->call.index() != call->index()) std::abort();
      if (const auto* invoke = std::get_if<vorn::InvokeCall>(&message->call)) {
        const auto& original = std::get<vorn::InvokeCall>(*call);
        if (invoke->command != original.command || invoke->args.dump() != original.args.dump()) {
          std::abort();
        }
        check_invoke(*invoke);
      }
      continue;
    }
    if (next_answer >= answers.size()) std::abort();
    const json& reply = answers[next_answer++];
    // [id, 1, value] or [id, 0, reason]
    if (!reply.is_array() || reply.size() != 3 || reply[0].dump() != id.dump() ||
        (reply[1].dump() != "1" && reply[1].dump() != "0")) {
      std::abort();
    }
    Answers got{1, std::nullopt, std::nullopt};
    if (reply[1].dump() == "1") {
      got.value = reply[2];
    } else {
      got.error = reply[2].get<std::string>();
    }
    if (const auto* malformed = std::get_if<vorn::MalformedMessage>(&entry)) {
      if (got.error != "Malformed bridge message: " + malformed->reason) std::abort();
    } else if (const auto* invoke = std::get_if<vorn::InvokeCall>(call)) {
      check_answers(*invoke, got);
    } else if (vorn::is_valid_event_name(std::get<vorn::ListenCall>(*call).event)
                   ? got.value != json(nullptr)
                   : got.error != std::string(vorn::kInvalidEventNameMessage)) {
      std::abort();
    }
  }
  if (next_later != later.size() || next_answer != answers.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = vorn::decode_bridge_message(text);
  // The bridge's fast reader must read every text exactly as the general reader does.
  if (!(decoded == vorn::decode_bridge_message_generally(text))) std::abort();
  if (const auto* malformed = std::get_if<vorn::MalformedMessage>(&decoded)) {
    if (malformed->reason.empty()) std::abort();
    return 0;
  }
  if (const auto* batch = std::get_if<vorn::BridgeBatch>(&decoded)) {
    check_batch(text, *batch);
    return 0;
  }
  const auto& message = std::get<vorn::BridgeMessage>(decoded);
  if (const auto* invoke = std::get_if<vorn::InvokeCall>(&message.call)) {
    check_invoke(*invoke);
  } else if (const auto* listen = std::get_if<vorn::ListenCall>(&message.call)) {
    if (vorn::is_valid_event_name(listen->event)) {
      check_encodes(vorn::encode_event(listen->event, json(message.origin)));
    }
  }
  return 0;
}
