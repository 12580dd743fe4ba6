#pragma once

// The contract between the core and a backend: the code that puts Vorn on one desktop's windows
// and web engine (shell/gtk for GTK and WebKit). A backend implements the interfaces of the first
// part, is handed the values of the second, and translates the core's rules listed in the third,
// each in the group of the same name under shell/gtk.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/startup/app_context.hpp"

// GIO's application object, declared as GIO declares it, so that this header needs no GIO:
// start-up registers it on the session bus before it loads the backend.
using GApplication = struct _GApplication;

namespace vorn {

// ---- What a backend implements ----------------------------------------------------------------

// The entry point, exported unmangled as kBackendEntryPoint: runs the registered primary
// application `app` until it exits and returns its exit status. It calls `first_page_started`
// once, when the window's first page has started loading: the toolkit, the web context and the
// page's web process have all started by then, and the process's start switches
// (core/startup/start_switches.hpp) can go.
using BackendMain = int (*)(GApplication* app, AppContext* context, int argc, char** argv,
                            const std::function<void()>& first_page_started);
inline constexpr const char* kBackendEntryPoint = "vorn_backend_main";

// Where the answer of one page call goes (the backend's reply to the page's promise).
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  virtual void send_value(const nlohmann::json& value) = 0;
  virtual void send_error(const std::string& message) = 0;
};

// Starts the system's default handler for an address and returns without waiting for it.
// Returns the system's description of the failure, or nothing when the handler was started.
// Called from worker threads.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual std::optional<std::string> open(const std::string& address) = 0;
};

// What the command dispatcher needs of the application: the opener, a way to run a task off the
// UI thread, and a way to get back onto it (page calls must be answered on the UI thread).
struct CommandContext {
  UrlOpener& opener;
  std::function<void(std::function<void()>)> run_in_background;
  std::function<void(std::function<void()>)> run_on_ui_thread;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

// A window as the setup hook sees it. Sizes are physical pixels.
class PlacementWindow {
 public:
  virtual ~PlacementWindow() = default;
  // The full size of the monitor the window is on; nothing when there is none or the query fails.
  virtual std::optional<PhysicalSize> current_monitor_size() = 0;
  virtual bool set_inner_size(PhysicalSize size) = 0;
  virtual bool center() = 0;
};

// What the backend calls with the links that the desktop delivers (a second start's command line).
using DeepLinkHandler = std::function<void(const std::vector<std::string>& links)>;

// What the setup hook (run_setup_hook) needs of the running application.
class SetupHost {
 public:
  virtual ~SetupHost() = default;
  virtual void subscribe_deep_links(DeepLinkHandler handler) = 0;
  // The window of the web view with this label, when that window holds the web view as its
  // content; nothing otherwise.
  virtual PlacementWindow* web_view_window(std::string_view label) = 0;
};

// ---- What a backend is handed ------------------------------------------------------------------

// AppContext (core/startup/app_context.hpp), through the entry point: the build's settings, the
// embedded assets, the bridge's scripts and origins, the remote address and the build's switches.

// The rejection of a call whose reply was dropped without an answer.
inline constexpr std::string_view kDroppedCallMessage = "The call was dropped without an answer";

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

// ---- The rules a backend translates, a header each -----------------------------------------
//
// bridge/
//   bridge_scripts.hpp     the injected scripts, their script world and message name
//   bridge_message.hpp     reading a page's message, writing replies and events as data
//   batch_answers.hpp      answering a batch of calls with one reply
//   call_origin_check.hpp  whether a message's document may be answered
//   command_dispatcher.hpp dispatch_command(): the commands, answered through a CallReply
//   event_name.hpp         which event names a page may listen to
// sign_in/
//   deep_link_relay.hpp    relay_deep_links(): the delivered links as oauth-callback events
// assets/
//   asset_response.hpp     the answer to a request of the application origin
// navigation/
//   navigation_rules.hpp   which documents the window shows, and what goes to the browser
//   restricted_port.hpp    the ports the web view never connects to
// faults/
//   load_failure.hpp       a failed load's reason and its error page
//   error_page.hpp         the error page of each reason
//   reload_budget.hpp      how often a page is loaded again by itself
//   memory_ceiling.hpp     the web process's memory limits
//   storage_room.hpp       what the data folder needs of its file system
// window/
//   window_placement.hpp   run_setup_hook(): the window's size and place, the links' subscriber
//   shell_shortcuts.hpp    the keys the window takes before the page
//   context_menu_items.hpp the page's context menu
//   find_status.hpp        the find bar's count of matches
//   zoom_steps.hpp         the zoom levels of the View menu
//   spelling_languages.hpp the languages to check spelling in
//   start_page_reveal.hpp  when the window's page is first shown
// permissions/
//   permission_policy.hpp  which pages may ask for which permission, and the question
// startup/
//   task_pool.hpp          the worker threads of run_in_background
//   wayland_socket.hpp     how the web process reaches the Wayland display
// url/
//   url.hpp, page_origin.hpp, app_origin.hpp  addresses, their origins, the application origin

}  // namespace vorn
