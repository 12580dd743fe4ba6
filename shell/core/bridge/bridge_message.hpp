#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorn {

// What a page sends over the bridge. The web-process module posts the calls that the page made in
// one turn of its event loop together, as the page-world script wrote them: the origin of the
// calling document, a line feed, and the page's JSON array of calls. That origin is the script's
// word only: the backend judges a message by the origin that the module sends beside the text.
// Each call is an array, short because a burst of calls crosses two processes, with its
// kind as a number (CallKind): [id, 0, command, args] to invoke, [id, 1, event] to listen or
// [id, 2] for the session key ([id, 2, "end"] to end the stored session for good). A call that
// answers later travels on its own as {"origin": ..., "call": [...]}.
enum class CallKind : std::uint8_t { kInvoke = 0, kListen = 1, kSessionKey = 2 };

struct InvokeCall {
  std::string command;
  nlohmann::json args;  // an empty object when the page gave none
  bool operator==(const InvokeCall&) const = default;
};
struct ListenCall {
  std::string event;
  bool operator==(const ListenCall&) const = default;
};
struct SessionKeyCall {
  bool operator==(const SessionKeyCall&) const = default;
};
// Ends the stored session: the key is forgotten, so that what was sealed with it stays sealed.
struct EndSessionCall {
  bool operator==(const EndSessionCall&) const = default;
};

using BridgeCall = std::variant<InvokeCall, ListenCall, SessionKeyCall, EndSessionCall>;

struct BridgeMessage {
  std::string origin;
  BridgeCall call;
  bool operator==(const BridgeMessage&) const = default;
};

struct MalformedMessage {
  std::string reason;
  bool operator==(const MalformedMessage&) const = default;
};

// One call of a batch: the page's number for it, echoed in its answer, and the call itself; a
// malformed entry spoils only itself.
struct BatchCall {
  nlohmann::json id;
  std::variant<BridgeCall, MalformedMessage> call;
  bool operator==(const BatchCall&) const = default;
};

// The calls of one batch, in the order the page made them.
struct BridgeBatch {
  std::string origin;
  std::vector<BatchCall> calls;
  bool operator==(const BridgeBatch&) const = default;
};

// Takes the calls of a batch one at a time, in the order the page made them. Reading hands them
// over only once the whole message has been found well-formed, so a fault at its end cannot leave
// some of its calls handled.
class BatchCallSink {
 public:
  virtual void begin(std::string_view origin, std::size_t count) = 0;
  virtual void take(BatchCall call) = 0;

 protected:
  ~BatchCallSink() = default;
};

// Says that a batch was read and its calls went to the sink.
struct BatchTaken {
  bool operator==(const BatchTaken&) const = default;
};

// Reads a message without keeping the calls of a batch: they go to `sink` as they are read.
std::variant<BridgeMessage, BatchTaken, MalformedMessage> read_bridge_message(std::string_view text,
                                                                              BatchCallSink& sink);

// The same, with the calls of a batch gathered in one BridgeBatch.
std::variant<BridgeMessage, BridgeBatch, MalformedMessage> decode_bridge_message(
    std::string_view text);

// The same with the general JSON reader alone. decode_bridge_message reads well-formed messages
// with a faster reader and hands what that one refuses to this one; both give one result.
std::variant<BridgeMessage, BridgeBatch, MalformedMessage> decode_bridge_message_generally(
    std::string_view text);

// Replies travel back as data, never as script: {"ok":true,"value":...} or
// {"ok":false,"error":"..."}.
std::string encode_reply_value(const nlohmann::json& value);
std::string encode_reply_error(std::string_view message);

// A call as the page sends it: [id,0,command,args], [id,1,event] or [id,2].
std::string encode_call(const BridgeCall& call, const nlohmann::json& id);

// The event message that the world script hands to the page: {"name":...,"payload":...}.
std::string encode_event(std::string_view name, const nlohmann::json& payload);

}  // namespace vorn
