#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/bridge_message.hpp"
#include "core/call_reply.hpp"

namespace vorn {

// Whether the bridge answers a call before its handling returns. Calls that answer later
// (`open_oauth_url`, the session key) are left out of a batch's reply and sent again on their own.
bool call_answers_at_once(const BridgeCall& call);

// The one reply to a batch of calls, two JSON arrays on two lines: first the calls that answer
// later, for the world script to send again on their own (encode_call), then the answers of all
// the other calls in the calls' order, each {"id":...,"ok":true,"value":...} or
// {"id":...,"ok":false,"error":"..."}. The world script hands the second line to the page as it
// stands.
class BatchReply {
 public:
  explicit BatchReply(std::size_t count);

  // The means to answer call `index`; answered after text() was taken, the answer is lost.
  CallReply reply(std::size_t index, const nlohmann::json& id);
  void defer(const BridgeCall& call, const nlohmann::json& id);

  // The reply text. A call left without an answer is rejected in it, so every call of the batch is
  // settled exactly once by this reply or, when deferred, by its own.
  std::string text();

 private:
  struct Slot {
    std::string id;  // the JSON text of the page's number for the call; empty when deferred
    std::string answer;
  };
  struct Slots {
    std::vector<Slot> entries;
    bool sealed = false;
  };
  class SlotSink;
  std::shared_ptr<Slots> slots_;
  std::string later_;
};

// Answers the calls of one batch: a malformed entry is rejected, a call that answers later is
// deferred, and every other call goes to `answer` with the means to answer it. Returns the reply.
std::string answer_batch(const BridgeBatch& batch,
                         const std::function<void(const BridgeCall&, CallReply)>& answer);

}  // namespace vorn
