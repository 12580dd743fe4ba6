#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/backend.hpp"
#include "core/bridge/bridge_message.hpp"
#include "core/bridge/call_origin_check.hpp"
#include "core/startup/app_context.hpp"
#include "gtk/webkit_compat.hpp"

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

  WebKitUserContentManager* content_manager() const { return content_manager_.get(); }

  void attach(WebKitWebView* view);
  void detach(WebKitWebView* view);

  // Delivers an event to the handlers that pages hold for its name right now. Failures are
  // ignored; nothing is queued.
  void emit(std::string_view name, const nlohmann::json& payload);

 private:
  class HeldMessage;
  static gboolean on_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event,
                                 const char* failing_uri, GError* error, gpointer self);
  // Answers, holds or refuses a message from the view by the origin that came with it.
  void judge(WebKitWebView* view, WebKitUserMessage* message);
  void answer_message(WebKitUserMessage* message, std::string_view text, std::string_view origin,
                      bool allowed);
  void answer(std::string_view origin, const BridgeCall& call, CallReply reply);

  const AppContext& context_;
  CommandContext commands_;
  SessionKeyProvider session_key_;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  std::vector<WebKitWebView*> views_;
  std::unordered_map<WebKitWebView*, std::unique_ptr<CallOriginCheck>> checks_;
};

}  // namespace vorn::gtk
