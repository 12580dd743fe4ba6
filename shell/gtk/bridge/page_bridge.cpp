#include "gtk/bridge/page_bridge.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "core/bridge/batch_answers.hpp"
#include "core/bridge/bridge_message.hpp"
#include "core/bridge/bridge_scripts.hpp"
#include "core/bridge/call_origin_check.hpp"
#include "core/bridge/command_dispatcher.hpp"
#include "core/bridge/event_name.hpp"
#include "core/url/url.hpp"

namespace vorn::gtk {

namespace {

// Sends one answer back to the web process as the reply to the user message that asked.
void send_answer(WebKitUserMessage* message, const std::string& text) {
  const std::string name(kBridgeMessage);
  const GObjectPtr<WebKitUserMessage> reply(WEBKIT_USER_MESSAGE(g_object_ref_sink(
      webkit_user_message_new(name.c_str(), g_variant_new_string(text.c_str())))));
  webkit_user_message_send_reply(message, reply.get());
}

// Answers one page call that came alone. Replies are JSON text that the page script parses, so
// an answer can never become script.
class UserMessageReplySink final : public ReplySink {
 public:
  explicit UserMessageReplySink(WebKitUserMessage* message)
      : message_(WEBKIT_USER_MESSAGE(g_object_ref(message))) {}
  ~UserMessageReplySink() override = default;
  UserMessageReplySink(const UserMessageReplySink&) = delete;
  UserMessageReplySink& operator=(const UserMessageReplySink&) = delete;
  void send_value(const nlohmann::json& value) override {
    send_answer(message_.get(), encode_reply_value(value));
  }
  void send_error(const std::string& message) override {
    send_answer(message_.get(), encode_reply_error(message));
  }

 private:
  GObjectPtr<WebKitUserMessage> message_;
};

constexpr std::string_view kRefusedOrigin = "Refused: this page has no access to the application";

// User-script allow-list pattern for an origin: WebKit's patterns match scheme and host but
// not the port; the scripts and the native side check the full origin.
std::string allow_pattern(const std::string& origin) {
  const auto parsed = url::parse(origin);
  if (!parsed) return origin + "/*";
  return parsed->protocol() + "//" + parsed->hostname() + "/*";
}

}  // namespace

PageBridge::PageBridge(const AppContext& context, CommandContext commands,
                       SessionKeyProvider session_key)
    : context_(context),
      commands_(std::move(commands)),
      session_key_(std::move(session_key)),
      content_manager_(webkit_user_content_manager_new()) {
  std::vector<std::string> patterns;
  for (const auto& origin : context_.access.bridge_origins)
    patterns.push_back(allow_pattern(origin));
  std::vector<const gchar*> allow_list;
  for (const auto& pattern : patterns) allow_list.push_back(pattern.c_str());
  allow_list.push_back(nullptr);

  // The page-world script is run by the web-process module (see make_web_context); the world
  // script only receives events.
  const std::string world(kBridgeWorld);
  const UserScriptPtr world_script(webkit_user_script_new_for_world(
      context_.scripts.world_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), allow_list.data(), nullptr));
  webkit_user_content_manager_add_script(content_manager_.get(), world_script.get());

  // Pages of the application origin framed by a page of another origin stop loading at once.
  const std::string app_pattern = allow_pattern(context_.access.app_origin);
  const std::array<const gchar*, 2> app_only{app_pattern.c_str(), nullptr};
  const std::string guard = frame_guard_script(context_.access.bridge_origins);
  const UserScriptPtr frame_guard(webkit_user_script_new_for_world(
      guard.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), app_only.data(), nullptr));
  webkit_user_content_manager_add_script(content_manager_.get(), frame_guard.get());
}

// Views still attached here are on their way out with the application: their messages are no
// longer read.
PageBridge::~PageBridge() = default;

void PageBridge::attach(WebKitWebView* view) {
  views_.push_back(view);
  checks_.emplace(view, std::make_unique<CallOriginCheck>(context_.access.bridge_origins));
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_message), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
}

void PageBridge::detach(WebKitWebView* view) {
  g_signal_handlers_disconnect_by_data(view, this);
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
  checks_.erase(view);
}

// The view's loads say which document it shows; its address alone moves to the next page as soon
// as a load of it starts, while the page before still runs and calls.
void PageBridge::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* bridge = static_cast<PageBridge*>(self);
  const auto check = bridge->checks_.find(view);
  if (check == bridge->checks_.end()) return;
  if (event == WEBKIT_LOAD_STARTED) {
    check->second->load_started();
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    check->second->load_committed(uri != nullptr ? uri : "");
  }
}

gboolean PageBridge::on_load_failed(WebKitWebView* view, WebKitLoadEvent /*event*/,
                                    const char* /*failing_uri*/, GError* /*error*/, gpointer self) {
  auto* bridge = static_cast<PageBridge*>(self);
  const auto check = bridge->checks_.find(view);
  if (check != bridge->checks_.end()) check->second->load_failed();
  return FALSE;
}

gboolean PageBridge::on_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self) {
  if (kBridgeMessage != webkit_user_message_get_name(message)) return FALSE;
  auto* bridge = static_cast<PageBridge*>(self);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)"))) {
    CallReply(std::make_unique<UserMessageReplySink>(message)).reject("Refused");
    return TRUE;
  }
  bridge->judge(view, message);
  return TRUE;
}

// A message held until the view's load under way ends keeps its user message, and so its reply.
class PageBridge::HeldMessage {
 public:
  explicit HeldMessage(WebKitUserMessage* message)
      : message_(WEBKIT_USER_MESSAGE(g_object_ref(message))) {}
  HeldMessage(const HeldMessage& other) : HeldMessage(other.get()) {}
  HeldMessage& operator=(const HeldMessage&) = delete;
  ~HeldMessage() = default;
  WebKitUserMessage* get() const { return message_.get(); }

 private:
  GObjectPtr<WebKitUserMessage> message_;
};

void PageBridge::judge(WebKitWebView* view, WebKitUserMessage* message) {
  const auto check = checks_.find(view);
  if (check == checks_.end()) return;
  // The origin of the document that made the call, as the web-process module read it when that
  // document began; what the page wrote in the text is never taken for it.
  const char* origin = nullptr;
  const char* text = nullptr;
  g_variant_get(webkit_user_message_get_parameters(message), "(&s&s)", &origin, &text);
  switch (check->second->judge(origin)) {
    case CallOriginCheck::Verdict::kHold:
      check->second->hold([this, view, held = HeldMessage(message)] { judge(view, held.get()); });
      return;
    case CallOriginCheck::Verdict::kRefuse:
      answer_message(message, text, origin, false);
      return;
    case CallOriginCheck::Verdict::kAnswer:
      answer_message(message, text, origin, true);
      return;
  }
}

void PageBridge::answer_message(WebKitUserMessage* message, std::string_view text,
                                std::string_view origin, bool allowed) {
  // The calls of a batch are answered as they are read; none is kept once it has its answer.
  BatchAnswers answers(
      [&](std::string_view /*written*/, const BridgeCall& call, CallReply call_reply) {
        if (allowed) {
          answer(origin, call, std::move(call_reply));
        } else {
          call_reply.reject(std::string(kRefusedOrigin));
        }
      },
      text.size());
  auto decoded = read_bridge_message(text, answers);
  if (std::holds_alternative<BatchTaken>(decoded)) {
    send_answer(message, std::move(answers).text());
    return;
  }
  CallReply call_reply(std::make_unique<UserMessageReplySink>(message));
  if (const auto* malformed = std::get_if<MalformedMessage>(&decoded)) {
    call_reply.reject("Malformed bridge message: " + malformed->reason);
    return;
  }
  if (!allowed) {
    call_reply.reject(std::string(kRefusedOrigin));
    return;
  }
  answer(origin, std::get<BridgeMessage>(decoded).call, std::move(call_reply));
}

void PageBridge::answer(std::string_view origin, const BridgeCall& call, CallReply reply) {
  if (const auto* invoke = std::get_if<InvokeCall>(&call)) {
    if (dispatch_command(invoke->command, invoke->args, reply, commands_) == Dispatch::kUnknown) {
      reply.reject(command_not_found_message(invoke->command));
    }
  } else if (const auto* listen = std::get_if<ListenCall>(&call)) {
    if (is_valid_event_name(listen->event)) {
      reply.resolve(nullptr);
    } else {
      reply.reject(std::string(kInvalidEventNameMessage));
    }
  } else {
    if (origin != context_.access.app_origin || !session_key_) {
      reply.reject("Refused: this page has no access to the session key");
      return;
    }
    session_key_(std::holds_alternative<EndSessionCall>(call), std::move(reply));
  }
}

void PageBridge::emit(std::string_view name, const nlohmann::json& payload) {
  if (!is_valid_event_name(name)) return;
  const std::string message = encode_event(name, payload);
  // A user message, not a script run in the view: for a script that a view runs, WebKit keeps a
  // JavaScript engine in the UI process too, to carry the script's arguments and result; the
  // web-process module hands the event on in the engine that the page already runs in.
  const std::string message_name(kBridgeEventMessage);
  for (WebKitWebView* view : views_) {
    const GObjectPtr<WebKitUserMessage> event(WEBKIT_USER_MESSAGE(g_object_ref_sink(
        webkit_user_message_new(message_name.c_str(), g_variant_new_string(message.c_str())))));
    webkit_web_view_send_message_to_page(view, event.get(), nullptr, nullptr, nullptr);
  }
}

}  // namespace vorn::gtk
