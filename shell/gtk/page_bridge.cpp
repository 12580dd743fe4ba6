/*
 * Carries calls from pages to the application and events back to them. on_message decodes a view's
 * user message, checks the origin and passes each call to answer(), which runs a command, checks
 * an event name or asks for the session key. A batch is answered while it is being read and goes
 * back as one reply; a lone call has a CallReply that may be answered later. emit() works the
 * other way, over the views that attach() has listed.
 */
#include "page_bridge.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "core/batch_answers.hpp"
#include "core/bridge_message.hpp"
#include "core/bridge_scripts.hpp"
#include "core/call_origin_check.hpp"
#include "core/event_name.hpp"
#include "core/url/url.hpp"

namespace vorn::gtk {

namespace {

// Sends one answer back to the web process as the reply to the user message that asked.
void send_answer(WebKitUserMessage* message, const std::string& text) {
  const std::string name(kBridgeMessage);
  WebKitUserMessage* reply =
      webkit_user_message_new(name.c_str(), g_variant_new_string(text.c_str()));
  // A new user message starts with a floating reference. Sinking it makes this function an owner,
  // so the unref below is right whatever the send keeps for itself.
  g_object_ref_sink(reply);
  webkit_user_message_send_reply(message, reply);
  g_object_unref(reply);
}

// Answers one page call that came alone. Replies are JSON text that the page script parses, so
// an answer can never become script.
class UserMessageReplySink final : public ReplySink {
 public:
  // Holds its own reference to the message, since a reply may be given after on_message has
  // returned, as a session key provider may do.
  explicit UserMessageReplySink(WebKitUserMessage* message)
      : message_(static_cast<WebKitUserMessage*>(g_object_ref(message))) {}
  ~UserMessageReplySink() override { g_object_unref(message_); }
  UserMessageReplySink(const UserMessageReplySink&) = delete;
  UserMessageReplySink& operator=(const UserMessageReplySink&) = delete;
  void send_value(const nlohmann::json& value) override {
    send_answer(message_, encode_reply_value(value));
  }
  void send_error(const std::string& message) override {
    send_answer(message_, encode_reply_error(message));
  }

 private:
  WebKitUserMessage* message_;
};

constexpr std::string_view kRefusedOrigin = "Refused: this page has no access to the application";

// User-script allow-list pattern for an origin: WebKit's patterns match scheme and host but
// not the port; the scripts and the native side check the full origin.
std::string allow_pattern(const std::string& origin) {
  // The port is dropped: an origin on port 8443 gets a pattern that covers its host on every port.
  // An origin that does not parse is used as it stands.
  const auto parsed = url::parse(origin);
  if (!parsed) return origin + "/*";
  return parsed->protocol() + "//" + parsed->hostname() + "/*";
}

}  // namespace

// `context` is kept by reference and must outlive the bridge. It is also read for the origin
// check, so `context_` has to stay declared before `origin_check_`.
PageBridge::PageBridge(const AppContext& context, CommandContext commands,
                       SessionKeyProvider session_key)
    : context_(context),
      commands_(std::move(commands)),
      session_key_(std::move(session_key)),
      origin_check_(context_.access.bridge_origins),
      content_manager_(webkit_user_content_manager_new()) {
  std::vector<std::string> patterns;
  for (const auto& origin : context_.access.bridge_origins)
    patterns.push_back(allow_pattern(origin));
  // The pointers are taken in a second loop, once `patterns` has stopped growing: growth moves the
  // strings, and a short string carries its text with it, which would leave earlier pointers
  // dangling.
  std::vector<const gchar*> allow_list;
  for (const auto& pattern : patterns) allow_list.push_back(pattern.c_str());
  // WebKit reads the list up to this null.
  allow_list.push_back(nullptr);

  // The page-world script is run by the web-process module (see make_web_context); the world
  // script only receives events.
  const std::string world(kBridgeWorld);
  WebKitUserScript* world_script = webkit_user_script_new_for_world(
      context_.scripts.world_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), allow_list.data(), nullptr);
  webkit_user_content_manager_add_script(content_manager_, world_script);
  // The content manager holds its own reference to the script.
  webkit_user_script_unref(world_script);

  // Pages of the application origin framed by a page of another origin stop loading at once.
  const std::string app_pattern = allow_pattern(context_.access.app_origin);
  const std::array<const gchar*, 2> app_only{app_pattern.c_str(), nullptr};
  const std::string guard = frame_guard_script(context_.access.bridge_origins);
  // Injected into all frames, because a framed application page is by definition not the top
  // frame.
  WebKitUserScript* frame_guard = webkit_user_script_new_for_world(
      guard.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), app_only.data(), nullptr);
  webkit_user_content_manager_add_script(content_manager_, frame_guard);
  webkit_user_script_unref(frame_guard);
}

// Views still attached here are on their way out with the application: their messages are no
// longer read.
PageBridge::~PageBridge() { g_object_unref(content_manager_); }

// The view is listed without a reference, and emit() walks the list, so a view must be detached
// before it is destroyed. Attaching a view twice would deliver each event to it twice.
void PageBridge::attach(WebKitWebView* view) {
  views_.push_back(view);
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_message), this);
}

// Removes every handler that has this bridge as its data, and every entry of the view in the list.
void PageBridge::detach(WebKitWebView* view) {
  g_signal_handlers_disconnect_by_data(view, this);
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

gboolean PageBridge::on_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self) {
  // Messages of other names are left to other handlers.
  if (kBridgeMessage != webkit_user_message_get_name(message)) return FALSE;
  auto* bridge = static_cast<PageBridge*>(self);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  // g_variant_get_string may only be called on a string. The message still gets a reply, so the
  // calling side is not left waiting.
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    CallReply(std::make_unique<UserMessageReplySink>(message)).reject("Refused");
    return TRUE;
  }
  // A view into the message's own variant, without a copy: it holds only while `message` lives.
  const std::string_view message_text(g_variant_get_string(parameters, nullptr));
  // The calls of a batch are answered as they are read; none is kept once it has its answer.
  std::optional<bool> batch_allowed;
  BatchAnswers answers(
      [&](std::string_view origin, const BridgeCall& call, CallReply call_reply) {
        // The origin is checked at the first call of a batch, and the result serves the calls
        // after it.
        if (!batch_allowed) batch_allowed = bridge->origin_allowed(view, origin);
        if (*batch_allowed) {
          bridge->answer(origin, call, std::move(call_reply));
        } else {
          call_reply.reject(std::string(kRefusedOrigin));
        }
      },
      message_text.size());
  auto decoded = read_bridge_message(message_text, answers);
  if (std::holds_alternative<BatchTaken>(decoded)) {
    // Each call's answer has been gathered in `answers` by now; text() uses it up for the single
    // reply.
    send_answer(message, std::move(answers).text());
    return TRUE;
  }
  // Made only after the batch case has returned, since a batch's message is already answered
  // there.
  CallReply call_reply(std::make_unique<UserMessageReplySink>(message));
  if (const auto* malformed = std::get_if<MalformedMessage>(&decoded)) {
    call_reply.reject("Malformed bridge message: " + malformed->reason);
    return TRUE;
  }
  const auto& single = std::get<BridgeMessage>(decoded);
  if (!bridge->origin_allowed(view, single.origin)) {
    call_reply.reject(std::string(kRefusedOrigin));
    return TRUE;
  }
  bridge->answer(single.origin, single.call, std::move(call_reply));
  return TRUE;
}

// Weighs the origin that the message names together with the address the view shows at this
// moment; a view without an address counts as empty text.
bool PageBridge::origin_allowed(WebKitWebView* view, std::string_view origin) {
  const char* view_uri = webkit_web_view_get_uri(view);
  return origin_check_.allowed(view_uri != nullptr ? view_uri : "", origin);
}

void PageBridge::answer(std::string_view origin, const BridgeCall& call, CallReply reply) {
  if (const auto* invoke = std::get_if<InvokeCall>(&call)) {
    // `reply` is passed on without being moved, so it can still be rejected here when no command
    // has that name.
    if (dispatch_command(invoke->command, invoke->args, reply, commands_) == Dispatch::kUnknown) {
      reply.reject(command_not_found_message(invoke->command));
    }
  } else if (const auto* listen = std::get_if<ListenCall>(&call)) {
    // Nothing is registered on this side: a valid name is confirmed with null, and emit() sends
    // every event to all attached views regardless.
    if (is_valid_event_name(listen->event)) {
      reply.resolve(nullptr);
    } else {
      reply.reject(std::string(kInvalidEventNameMessage));
    }
  } else {
    // What is left are the session calls. They need the application origin itself; being among the
    // bridge origins, which is enough for commands, does not suffice. The second test keeps an
    // empty provider from being called, which would throw.
    if (origin != context_.access.app_origin || !session_key_) {
      reply.reject("Refused: this page has no access to the session key");
      return;
    }
    // The flag is true for EndSessionCall and false for a request for the key. The provider takes
    // the reply over and may answer later.
    session_key_(std::holds_alternative<EndSessionCall>(call), std::move(reply));
  }
}

void PageBridge::emit(std::string_view name, const nlohmann::json& payload) {
  // An event with an invalid name is dropped without a word to the caller.
  if (!is_valid_event_name(name)) return;
  const std::string message = encode_event(name, payload);
  const std::string world(kBridgeWorld);
  const std::string body(kDeliverEventFunction);
  for (WebKitWebView* view : views_) {
    // Built anew for each view, as the call consumes the floating variant. The event travels as
    // the argument "message", not as part of the function's text, so its payload is not run as
    // script.
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "message", g_variant_new_string(message.c_str()));
    // No callback is given, so the outcome in the page is not reported back.
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), static_cast<gssize>(body.size()), g_variant_builder_end(&arguments),
        world.c_str(), nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace vorn::gtk
