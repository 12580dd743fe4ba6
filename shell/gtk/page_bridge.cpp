/*
 * Carries calls from page scripts to native commands and sends events back. The constructor builds
 * a content manager with the scripts and the message handler, which views then share. Each message
 * goes through on_message, which decodes it, compares the origin it states with the address of the
 * attached view, and passes the call to answer, one by one for a batch. Events take the other way:
 * emit runs a function in the bridge world of every attached view. While no view is attached,
 * messages are refused and events reach nobody.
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
#include "core/event_name.hpp"
#include "core/page_origin.hpp"
#include "core/url/url.hpp"

namespace vorn::gtk {

namespace {

// Answers one page call through WebKit. Replies are JSON text that the world script parses, so
// an answer can never become script.
class WebKitReplySink final : public ReplySink {
 public:
  // Takes its own references to the reply and the context, because an answer may come after
  // on_message has returned, as it can with the session key. The destructor gives them back.
  WebKitReplySink(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(static_cast<JSCContext*>(g_object_ref(context))) {}
  ~WebKitReplySink() override {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  void send_value(const nlohmann::json& value) override { send(encode_reply_value(value)); }
  void send_error(const std::string& message) override { send(encode_reply_error(message)); }

 private:
  void send(const std::string& text) {
    GObjectPtr<JSCValue> value(jsc_value_new_string(context_, text.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
  }
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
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
  // Filled in a second loop because it points into the strings of patterns. If patterns still
  // grew, its storage could move and leave these pointers dangling.
  std::vector<const gchar*> allow_list;
  for (const auto& pattern : patterns) allow_list.push_back(pattern.c_str());
  // WebKit finds the end of the list by this null.
  allow_list.push_back(nullptr);

  const std::string world(kBridgeWorld);
  const std::string handler(kBridgeHandler);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content_manager_, handler.c_str(), world.c_str());
  // The handler's name is the signal detail, so messages for other handlers do not arrive here.
  g_signal_connect(content_manager_, ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(on_message), this);

  WebKitUserScript* world_script = webkit_user_script_new_for_world(
      context_.scripts.world_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), allow_list.data(), nullptr);
  WebKitUserScript* page_script = webkit_user_script_new(
      context_.scripts.page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list.data(), nullptr);
  // The world script first, so that it listens before the page can call.
  webkit_user_content_manager_add_script(content_manager_, world_script);
  webkit_user_content_manager_add_script(content_manager_, page_script);
  // The content manager holds its own references, so those from creation are dropped.
  webkit_user_script_unref(world_script);
  webkit_user_script_unref(page_script);

  // Pages of the application origin framed by a page of another origin stop loading at once.
  const std::string app_pattern = allow_pattern(context_.access.app_origin);
  const std::array<const gchar*, 2> app_only{app_pattern.c_str(), nullptr};
  const std::string guard = frame_guard_script(context_.access.bridge_origins);
  // Injected into all frames, unlike the two scripts above, because the pages it has to stop are
  // the framed ones. It runs in the bridge's world, out of reach of page script.
  WebKitUserScript* frame_guard = webkit_user_script_new_for_world(
      guard.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), app_only.data(), nullptr);
  webkit_user_content_manager_add_script(content_manager_, frame_guard);
  webkit_user_script_unref(frame_guard);
}

PageBridge::~PageBridge() {
  // Views may keep the content manager alive beyond this object. Without the disconnect, a later
  // message would call on_message with a dead pointer.
  g_signal_handlers_disconnect_by_data(content_manager_, this);
  g_object_unref(content_manager_);
}

// Stores a plain pointer without a reference, so the view must be detached before it is destroyed;
// emit and on_message use the entries as they stand.
void PageBridge::attach(WebKitWebView* view) { views_.push_back(view); }

// Removes each entry of the view, even if it was attached twice, and does nothing for an unknown
// one.
void PageBridge::detach(WebKitWebView* view) {
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

WebKitWebView* PageBridge::view_for_message() const {
  // WebKit does not say which view a message came from. Each application has one window, so
  // the calling page is in the one attached view; with several views (WebDriver sessions) the
  // origin check below runs against the view that was attached last.
  return views_.empty() ? nullptr : views_.back();
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer self) {
  auto* bridge = static_cast<PageBridge*>(self);
  JSCContext* context = jsc_value_get_context(value);
  WebKitWebView* view = bridge->view_for_message();
  // Without a view there is no address to hold the stated origin against, and anything but a
  // string is no bridge message, so both are refused before decoding.
  if (view == nullptr || !jsc_value_is_string(value)) {
    CallReply(std::make_unique<WebKitReplySink>(reply, context)).reject("Refused");
    return TRUE;
  }
  GCharPtr text(jsc_value_to_string(value));
  const std::string_view message_text(text.get());
  // The calls of a batch are answered as they are read; none is kept once it has its answer.
  std::optional<bool> batch_allowed;
  // This callback runs inside read_bridge_message, once for each call of a batch. It captures
  // locals by reference, which works because answers does not outlive this function.
  BatchAnswers answers(
      [&](std::string_view origin, const BridgeCall& call, CallReply call_reply) {
        // Worked out at the first call and reused for the rest, so a batch of 20 calls costs one
        // origin check.
        if (!batch_allowed) batch_allowed = bridge->origin_allowed(view, origin);
        if (*batch_allowed) {
          bridge->answer(origin, call, std::move(call_reply));
        } else {
          call_reply.reject(std::string(kRefusedOrigin));
        }
      },
      message_text.size());
  auto decoded = read_bridge_message(message_text, answers);
  // A batch has a single WebKit reply that carries all its answers as one text, so it leaves
  // before a sink for a single call is made.
  if (std::holds_alternative<BatchTaken>(decoded)) {
    const std::string reply_text = std::move(answers).text();
    GObjectPtr<JSCValue> reply_value(jsc_value_new_string(context, reply_text.c_str()));
    webkit_script_message_reply_return_value(reply, reply_value.get());
    return TRUE;
  }
  CallReply call_reply(std::make_unique<WebKitReplySink>(reply, context));
  if (const auto* malformed = std::get_if<MalformedMessage>(&decoded)) {
    call_reply.reject("Malformed bridge message: " + malformed->reason);
    return TRUE;
  }
  const auto& message = std::get<BridgeMessage>(decoded);
  // The origin in the message is only what the sender states; it counts once it has been checked
  // against the view's address.
  if (!bridge->origin_allowed(view, message.origin)) {
    call_reply.reject(std::string(kRefusedOrigin));
    return TRUE;
  }
  bridge->answer(message.origin, message.call, std::move(call_reply));
  return TRUE;
}

bool PageBridge::origin_allowed(WebKitWebView* view, std::string_view origin) const {
  const char* view_uri = webkit_web_view_get_uri(view);
  return call_origin_allowed(view_uri != nullptr ? view_uri : "", origin,
                             context_.access.bridge_origins);
}

// Expects an origin that the caller has already checked.
void PageBridge::answer(std::string_view origin, const BridgeCall& call, CallReply reply) {
  if (const auto* invoke = std::get_if<InvokeCall>(&call)) {
    // An unknown command has not been answered by the dispatcher, so the rejection is given here
    // and the page does not wait forever.
    if (dispatch_command(invoke->command, invoke->args, reply, commands_) == Dispatch::kUnknown) {
      reply.reject(command_not_found_message(invoke->command));
    }
  } else if (const auto* listen = std::get_if<ListenCall>(&call)) {
    // Nothing is recorded for a listener: a valid name is merely confirmed with null, since emit
    // goes to every attached view anyway.
    if (is_valid_event_name(listen->event)) {
      reply.resolve(nullptr);
    } else {
      reply.reject(std::string(kInvalidEventNameMessage));
    }
  } else {
    // What is neither an invoke nor a listen call asks for the session key. This rule is stricter
    // than origin_allowed: other bridge origins are refused, and so is everyone when no provider
    // was given.
    if (origin != context_.access.app_origin || !session_key_) {
      reply.reject("Refused: this page has no access to the session key");
      return;
    }
    // The provider now owns the reply and may answer later.
    session_key_(std::move(reply));
  }
}

void PageBridge::emit(std::string_view name, const nlohmann::json& payload) {
  if (!is_valid_event_name(name)) return;
  const std::string message = encode_event(name, payload);
  const std::string world(kBridgeWorld);
  const std::string body(kDeliverEventFunction);
  for (WebKitWebView* view : views_) {
    // Built anew for each view, as ending a builder uses it up. The event travels as an argument
    // of the function and is not pasted into its source, so payload text cannot run as script.
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "message", g_variant_new_string(message.c_str()));
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), static_cast<gssize>(body.size()), g_variant_builder_end(&arguments),
        world.c_str(), nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace vorn::gtk
