#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_context.hpp"
#include "core/bridge_message.hpp"
#include "core/call_origin_check.hpp"
#include "core/command_dispatcher.hpp"
#include "webkit_compat.hpp"

namespace vorn::gtk {

// Gives the session key to pages of the application origin, or ends the stored session for them;
// answers on the UI thread.
// `end` asks for the end of the stored session instead of the key.
using SessionKeyProvider = std::function<void(bool end, CallReply reply)>;

// The page bridge on WebKit: the scripts, the answers to the calls that the web-process module
// sends each view as user messages, the origin checks, and event delivery into the pages. One per
// application; the views that show bridge pages share its content manager, and each is attached
// so that its messages are answered.
class PageBridge {
 public:
  PageBridge(const AppContext& context, CommandContext commands, SessionKeyProvider session_key);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  WebKitUserContentManager* content_manager() const { return content_manager_; }

  void attach(WebKitWebView* view);
  void detach(WebKitWebView* view);

  // Delivers an event to the handlers that pages hold for its name right now. Failures are
  // ignored; nothing is queued.
  void emit(std::string_view name, const nlohmann::json& payload);

 private:
  static gboolean on_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  bool origin_allowed(WebKitWebView* view, std::string_view origin);
  void answer(std::string_view origin, const BridgeCall& call, CallReply reply);

  const AppContext& context_;
  CommandContext commands_;
  SessionKeyProvider session_key_;
  CallOriginCheck origin_check_;
  WebKitUserContentManager* content_manager_;
  std::vector<WebKitWebView*> views_;
};

}  // namespace vorn::gtk
