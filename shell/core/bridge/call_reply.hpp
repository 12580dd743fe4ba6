#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vorn {

// The rejection of a call whose reply was dropped without an answer.
inline constexpr std::string_view kDroppedCallMessage = "The call was dropped without an answer";

// Where the answer of one page call goes (the backend's reply to the page's promise).
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  virtual void send_value(const nlohmann::json& value) = 0;
  virtual void send_error(const std::string& message) = 0;
};

// The means to answer one page call, exactly once. Move-only: whoever holds it owns the answer.
// A reply dropped without an answer rejects the call, so no page promise is left pending.
class CallReply {
 public:
  explicit CallReply(std::unique_ptr<ReplySink> sink) : sink_(std::move(sink)) {}
  CallReply(CallReply&&) noexcept = default;
  CallReply& operator=(CallReply&& other) noexcept {
    if (this != &other) {
      drop();
      sink_ = std::move(other.sink_);
    }
    return *this;
  }
  CallReply(const CallReply&) = delete;
  CallReply& operator=(const CallReply&) = delete;
  ~CallReply() { drop(); }

  void resolve(const nlohmann::json& value) {
    if (auto sink = std::move(sink_)) sink->send_value(value);
  }
  void reject(const std::string& message) {
    if (auto sink = std::move(sink_)) sink->send_error(message);
  }
  bool answered() const { return sink_ == nullptr; }

 private:
  void drop() { reject(std::string(kDroppedCallMessage)); }

  std::unique_ptr<ReplySink> sink_;
};

}  // namespace vorn
