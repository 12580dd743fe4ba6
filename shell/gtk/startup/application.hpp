#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/backend.hpp"
#include "core/startup/app_context.hpp"
#include "core/startup/task_pool.hpp"
#include "gtk/assets/page_folder_monitor.hpp"
#include "gtk/bridge/page_bridge.hpp"
#include "gtk/faults/data_folder.hpp"
#include "gtk/permissions/desktop_notifications.hpp"
#include "gtk/permissions/permission_requests.hpp"
#include "gtk/sign_in/gio_url_opener.hpp"
#include "gtk/sign_in/session_key_store.hpp"
#include "gtk/webkit_compat.hpp"
#include "gtk/window/main_window.hpp"
#include "gtk/window/page_printing.hpp"

namespace vorn::gtk {

// The running primary instance: the web context, the page bridge, the window `main`, the
// command dispatcher's environment and the deep-link delivery from the command line.
class Application final : private SetupHost {
 public:
  // `first_page_started` is called once, when the window's first page has started loading and
  // its web process has been started.
  Application(GApplication* app, AppContext& context, DataFolder data_folder,
              std::function<void()> first_page_started);
  ~Application() override;

  int run(int argc, char** argv);

 private:
  // SetupHost
  void subscribe_deep_links(DeepLinkHandler handler) override;
  PlacementWindow* web_view_window(std::string_view label) override;

  static int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self);
  static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);

  static gboolean on_quit_signal(gpointer app);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  void check_room_for_changes();
  void end_stored_session(CallReply reply);
  // A window's view is built in three steps, each taking what the one before made: the web
  // context (once, by the constructor), a view in it, then the window's policies on that view.
  GObjectPtr<WebKitWebContext> make_web_context();
  WebKitWebView* make_web_view(WebKitWebContext& web_context, bool automation);
  WebKitWebView* install_window_policies(WebKitWebView* view);
  // The view of the window `main`, built by the three steps above.
  WebKitWebView* make_window_view(bool automation);
  void create_main_window(WebKitWebView* view);
  void deliver_links(const std::vector<std::string>& links);
  void run_on_ui_thread(std::function<void()> task);
  void open_in_browser(std::string address);
  void watch_live_pages();
  void reload_app_page();
  void reload_page();
  void present_main_window();
  void report_no_browser();
  void show_keyring_wait(bool waiting);
  // The origins whose pages the window shows: the application's and the remote one.
  std::vector<std::string> window_origins() const;

  GApplication* app_;
  AppContext& context_;
  TaskPool pool_;
  GioUrlOpener opener_;
  SessionKeyStore session_keys_;
  std::unique_ptr<PermissionRequests> permissions_;
  std::unique_ptr<DesktopNotifications> notifications_;
  GObjectPtr<WebKitWebContext> web_context_;
  // Where the data is kept, or why it cannot be: this run then keeps nothing.
  DataFolder data_folder_;
  std::unique_ptr<PageBridge> bridge_;
  std::unique_ptr<PagePrinting> printing_;
  std::unique_ptr<MainWindow> main_;
  // The bar saying that changes are not kept, while it shows.
  GtkWidget* disk_full_notice_ = nullptr;
  std::unique_ptr<PageFolderMonitor> live_page_monitor_;
  DeepLinkHandler deep_link_subscriber_;
  std::function<void()> first_page_started_;
  // The notice shown while the keyring keeps the pages waiting; null when there is none.
  GtkWidget* keyring_notice_ = nullptr;
  bool no_browser_reported_ = false;
  std::vector<guint> signal_sources_;
  bool started_ = false;
  bool driven_by_automation_ = false;
};

}  // namespace vorn::gtk
