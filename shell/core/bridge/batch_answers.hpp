#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/backend.hpp"
#include "core/bridge/bridge_message.hpp"

namespace vorn {

// Whether the bridge answers a call before its handling returns. Calls that answer later
// (`open_oauth_url`, the session key) are left out of a batch's reply and sent again on their own.
bool call_answers_at_once(const BridgeCall& call);

// Answers the calls of a batch as they are read and writes the batch's one reply: two JSON arrays
// on two lines. The first holds the answers of the calls that answer at once, in the calls' order,
// each [id,1,value] or [id,0,"error"]; the page-world script settles the page's calls from it.
// The second holds the calls that answer later (encode_call), for the page-world script to send
// again on their own.
//
// A malformed entry is rejected. A call still unanswered when its handling returns is rejected as
// dropped, and an answer after that is lost, so every call of the batch is settled exactly once,
// by this reply or, when deferred, by its own.
class BatchAnswers final : public BatchCallSink {
 public:
  using Answer = std::function<void(std::string_view origin, const BridgeCall&, CallReply)>;

  // `message_size` is the size of the message read, by which the reply is sized up front.
  BatchAnswers(Answer answer, std::size_t message_size);

  void begin(std::string_view origin, std::size_t count) override;
  void take(BatchCall call) override;

  // The reply, once the batch has been read.
  std::string text() &&;

 private:
  struct Slot {
    std::string answer;
    bool open = false;
  };
  class SlotSink;
  void settle(const nlohmann::json& id, std::string_view answer);

  Answer answer_;
  std::size_t message_size_;
  std::string origin_;
  std::shared_ptr<Slot> slot_;
  std::string answers_;
  std::string later_;
};

}  // namespace vorn
