/*
 * Turns a batch of calls into one reply text of two JSON arrays. Each call is rejected, deferred
 * or handed to the answering function together with a reply object that writes into the call's
 * slot. Slots are shared with those reply objects, so one that outlives the batch still writes to
 * valid memory. Taking the text seals the slots, so it has to come last.
 */
#include "core/batch_reply.hpp"

#include <string_view>
#include <utility>
#include <variant>

#include "core/command_dispatcher.hpp"

namespace vorn {

bool call_answers_at_once(const BridgeCall& call) {
  if (const auto* invoke = std::get_if<InvokeCall>(&call)) {
    return command_answers_at_once(invoke->command);
  }
  return std::holds_alternative<ListenCall>(call);
}

class BatchReply::SlotSink final : public ReplySink {
 public:
  SlotSink(std::shared_ptr<Slots> slots, std::size_t index)
      : slots_(std::move(slots)), index_(index) {}
  void send_value(const nlohmann::json& value) override { store(encode_reply_value(value)); }
  void send_error(const std::string& message) override { store(encode_reply_error(message)); }

 private:
  // Until sealing, a second answer to the same call would replace the first.
  void store(std::string answer) {
    if (!slots_->sealed) slots_->entries[index_].answer = std::move(answer);
  }
  std::shared_ptr<Slots> slots_;
  std::size_t index_;
};

BatchReply::BatchReply(std::size_t count) : slots_(std::make_shared<Slots>()) {
  slots_->entries.resize(count);
}

// The index must be below the count given at construction; it is not checked. Setting the id marks
// the slot as one to print, even for a null id, which dumps as "null".
CallReply BatchReply::reply(std::size_t index, const nlohmann::json& id) {
  slots_->entries[index].id = id.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return CallReply(std::make_unique<SlotSink>(slots_, index));
}

void BatchReply::defer(const BridgeCall& call, const nlohmann::json& id) {
  if (!later_.empty()) later_ += ',';
  later_ += encode_call(call, id);
}

std::string BatchReply::text() {
  slots_->sealed = true;
  static const std::string dropped = encode_reply_error("The call was dropped without an answer");
  // Five is "[", "]\n[" and "]". Seven per slot is {"id": (6) plus two commas, less the answer's
  // dropped brace.
  std::size_t size = later_.size() + 5;
  for (const auto& slot : slots_->entries) size += slot.id.size() + slot.answer.size() + 7;
  std::string text;
  text.reserve(size);
  text += '[';
  text += later_;
  text += "]\n[";
  bool first = true;
  for (const auto& slot : slots_->entries) {
    if (slot.id.empty()) continue;  // deferred: answered on its own
    if (!first) text += ',';
    first = false;
    // {"ok":...} becomes {"id":...,"ok":...}.
    const std::string& answer = slot.answer.empty() ? dropped : slot.answer;
    text += R"({"id":)";
    text += slot.id;
    text += ',';
    // Starting at 1 skips the answer's own "{", since the id has already opened the object.
    text.append(answer, 1, std::string::npos);
  }
  text += ']';
  return text;
}

std::string answer_batch(const BridgeBatch& batch,
                         const std::function<void(const BridgeCall&, CallReply)>& answer) {
  BatchReply replies(batch.calls.size());
  for (std::size_t i = 0; i < batch.calls.size(); ++i) {
    const auto& [id, entry] = batch.calls[i];
    if (const auto* malformed = std::get_if<MalformedMessage>(&entry)) {
      replies.reply(i, id).reject("Malformed bridge message: " + malformed->reason);
    } else if (const auto& call = std::get<BridgeCall>(entry); !call_answers_at_once(call)) {
      replies.defer(call, id);
    } else {
      answer(call, replies.reply(i, id));
    }
  }
  return replies.text();
}

}  // namespace vorn
