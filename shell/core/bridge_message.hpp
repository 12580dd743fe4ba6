#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace vorn {

// What a page sends over the bridge. The bridge's world script wraps each page call as
// {"origin": <origin of the calling document>, "call": {"kind": ..., ...}}; the origin is
// written by the world script, out of the page's reach.
struct InvokeCall {
  std::string command;
  nlohmann::json args;  // an empty object when the page gave none
};
struct ListenCall {
  std::string event;
};
struct SessionKeyCall {};

using BridgeCall = std::variant<InvokeCall, ListenCall, SessionKeyCall>;

struct BridgeMessage {
  std::string origin;
  BridgeCall call;
};

struct MalformedMessage {
  std::string reason;
};

std::variant<BridgeMessage, MalformedMessage> decode_bridge_message(std::string_view text);

// Replies travel back as data, never as script: {"ok":true,"value":...} or
// {"ok":false,"error":"..."}.
std::string encode_reply_value(const nlohmann::json& value);
std::string encode_reply_error(std::string_view message);

// The event message that the world script hands to the page: {"name":...,"payload":...}.
std::string encode_event(std::string_view name, const nlohmann::json& payload);

}  // namespace vorn
