#include "core/bridge/batch_answers.hpp"

#include <utility>
#include <variant>

#include "core/bridge/command_dispatcher.hpp"

namespace vorn {

bool call_answers_at_once(const BridgeCall& call) {
  if (const auto* invoke = std::get_if<InvokeCall>(&call)) {
    return command_answers_at_once(invoke->command);
  }
  return std::holds_alternative<ListenCall>(call);
}

namespace {

// An answer without its id: the items that follow the id in [id,1,value] or [id,0,error].
std::string answer_items(bool ok, const nlohmann::json& value) {
  std::string text = ok ? "1," : "0,";
  text += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return text;
}

}  // namespace

// Keeps the answer of the call being handled; once its handling has returned, answers are lost.
class BatchAnswers::SlotSink final : public ReplySink {
 public:
  explicit SlotSink(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
  void send_value(const nlohmann::json& value) override { store(answer_items(true, value)); }
  void send_error(const std::string& message) override { store(answer_items(false, message)); }

 private:
  void store(std::string answer) {
    if (slot_->open) slot_->answer = std::move(answer);
  }
  std::shared_ptr<Slot> slot_;
};

BatchAnswers::BatchAnswers(Answer answer, std::size_t message_size)
    : answer_(std::move(answer)),
      message_size_(message_size),
      slot_(std::make_shared<Slot>()),
      answers_("[") {}

void BatchAnswers::begin(std::string_view origin, std::size_t /*count*/) {
  origin_ = origin;
  // Answers often outgrow their calls (a greeting is longer than the name it greets), and growing a
  // large reply copies all of it into fresh memory. Room that is never written costs nothing: the
  // system provides a page only when it is first touched.
  answers_.reserve(2 * message_size_);
}

void BatchAnswers::take(BatchCall call) {
  auto& [id, entry] = call;
  if (const auto* malformed = std::get_if<MalformedMessage>(&entry)) {
    settle(id, answer_items(false, "Malformed bridge message: " + malformed->reason));
    return;
  }
  const auto& bridge_call = std::get<BridgeCall>(entry);
  if (!call_answers_at_once(bridge_call)) {
    if (!later_.empty()) later_ += ',';
    later_ += encode_call(bridge_call, id);
    return;
  }
  slot_->answer.clear();
  slot_->open = true;
  answer_(origin_, bridge_call, CallReply(std::make_unique<SlotSink>(slot_)));
  slot_->open = false;
  static const std::string kDropped = answer_items(false, kDroppedCallMessage);
  settle(id, slot_->answer.empty() ? kDropped : slot_->answer);
}

void BatchAnswers::settle(const nlohmann::json& id, std::string_view answer) {
  if (answers_.size() > 1) answers_ += ',';
  answers_ += '[';
  answers_ += id.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  answers_ += ',';
  answers_ += answer;
  answers_ += ']';
}

std::string BatchAnswers::text() && {
  std::string text = std::move(answers_);
  text += "]\n[";
  text += later_;
  text += ']';
  return text;
}

}  // namespace vorn
