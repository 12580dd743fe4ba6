#include "gtk/startup/application.hpp"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <utility>

#include "core/faults/memory_ceiling.hpp"
#include "core/faults/storage_room.hpp"
#include "core/log_line.hpp"
#include "core/sign_in/deep_link_relay.hpp"
#include "core/url/app_origin.hpp"
#include "core/url/page_origin.hpp"
#include "core/url/url.hpp"
#include "core/window/spelling_languages.hpp"
#include "core/window/window_placement.hpp"
#include "gtk/assets/scheme_handler.hpp"
#include "gtk/bridge/page_bridge_module.hpp"
#include "gtk/faults/crash_recovery.hpp"
#include "gtk/faults/data_folder.hpp"
#include "gtk/faults/error_page.hpp"
#include "gtk/faults/load_failure_pages.hpp"
#include "gtk/faults/memory_release.hpp"
#include "gtk/navigation/download_policy.hpp"
#include "gtk/navigation/navigation_policy.hpp"
#include "gtk/navigation/top_frame_guard.hpp"
#include "gtk/startup/wayland_display_access.hpp"
#include "gtk/window/page_context_menu.hpp"
#include "gtk/window/spell_checking.hpp"
#include "gtk/window/start_page_load.hpp"
#include "gtk/window/start_page_reveal.hpp"
#include "gtk/window/window_presenter.hpp"

namespace vorn::gtk {

namespace {
// Ends the view's web process at once. Left to itself it ends only when it next looks at its
// connection, which a page spinning in a loop or a stopped process never does.
void end_web_process(WebKitWebView* view) { webkit_web_view_terminate_web_process(view); }

constexpr std::size_t kBrowserLaunchWorkers = 4;

constexpr const char* kUnwritableDataFolderNotice =
    "Vorn cannot write to its data folder, so nothing is kept after this run: you will need to "
    "sign in again next time.";
constexpr const char* kNoBrowserNotice =
    "No web browser is set up on this computer, and Vorn signs you in through one. Install a "
    "web browser or make one your default, then try again.";
constexpr const char* kKeyringWaitNotice =
    "Waiting for the keyring\u2026 Unlock it in the window that asks, or cancel there to go on "
    "without it for this run.";

constexpr const char* kSignOutNotKeptNotice =
    "You are signed out, but the disk is full: Vorn could not record the sign-out, so you may be "
    "signed in again after a restart. Free some space and sign out again.";

constexpr const char* kDiskFullNotice =
    "The disk of Vorn's data folder is full: changes made now are not being kept. Free some space "
    "to keep them.";

// The memory ceiling of a page's web process: from the computer's memory, or in test builds the
// small one that the test environment names.
MemoryCeiling memory_ceiling(bool automation) {
  if (automation) {
    if (auto ceiling = test_memory_ceiling(std::getenv("VORN_TEST_MEMORY_LIMIT_MB"))) {
      return *ceiling;
    }
  }
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  const std::uint64_t total_mb = pages > 0 && page_size > 0
                                     ? static_cast<std::uint64_t>(pages) *
                                           static_cast<std::uint64_t>(page_size) / (1024 * 1024)
                                     : 0;
  return web_process_memory_ceiling(total_mb);
}

WebKitMemoryPressureSettings* memory_pressure_settings(const MemoryCeiling& ceiling) {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, ceiling.limit_mb);
  webkit_memory_pressure_settings_set_conservative_threshold(settings,
                                                             ceiling.conservative_threshold);
  webkit_memory_pressure_settings_set_strict_threshold(settings, ceiling.strict_threshold);
  webkit_memory_pressure_settings_set_kill_threshold(settings, ceiling.kill_threshold);
  webkit_memory_pressure_settings_set_poll_interval(settings, ceiling.poll_interval_seconds);
  return settings;
}

// Test builds only: the prompt answers itself as the test environment says.
std::optional<PermissionRequests::TestHook> permission_test_hook(bool automation) {
  const char* answer = g_getenv("VORN_TEST_PERMISSION_ANSWER");
  if (!automation || answer == nullptr) return std::nullopt;
  const char* log = g_getenv("VORN_TEST_PERMISSION_LOG");
  return PermissionRequests::TestHook{g_strcmp0(answer, "allow") == 0, log != nullptr ? log : ""};
}
}  // namespace

Application::Application(GApplication* app, AppContext& context, DataFolder data_folder,
                         std::function<void()> first_page_started)
    : app_(app),
      context_(context),
      pool_(kBrowserLaunchWorkers),
      opener_([this] { run_on_ui_thread([this] { report_no_browser(); }); }),
      session_keys_([this](bool waiting) { show_keyring_wait(waiting); }),
      data_folder_(std::move(data_folder)),
      first_page_started_(std::move(first_page_started)) {
  // URL-scheme delivery: every command line (ours, or one forwarded by a second start) carries
  // the links the desktop asked us to open.
  g_signal_connect(app_, "command-line", G_CALLBACK(on_command_line), this);
  g_signal_connect_swapped(app_, "shutdown", G_CALLBACK(+[](Application* self) {
                             self->pool_.drop_queued();
                             if (self->main_) end_web_process(self->main_->view());
                           }),
                           this);

  // Ended by the system or a terminal as by Quit: the web process is ended and the data kept.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    signal_sources_.push_back(g_unix_signal_add(signal, on_quit_signal, app_));
  }

  CommandContext commands{
      opener_,
      [this](std::function<void()> task) { pool_.submit(std::move(task)); },
      [this](std::function<void()> task) { run_on_ui_thread(std::move(task)); },
  };
  bridge_ = std::make_unique<PageBridge>(context_, std::move(commands),
                                         [this](bool end, CallReply reply) {
                                           if (end) {
                                             end_stored_session(std::move(reply));
                                           } else {
                                             session_keys_.request(std::move(reply));
                                           }
                                         });
  set_default_window_icon(context_.default_icon_rgba);
  // Desktop notifications carry this name.
  g_set_application_name(context_.product.name.c_str());

  if (data_folder_.problem) {
    log_line("Vorn cannot write to its data folder ", LogPath(data_folder_.path), " (",
             LogReason(*data_folder_.problem), "): nothing is kept after this run");
  }
  GCharPtr decisions(
      g_build_filename(data_folder_.path.c_str(), "notification-permissions.json", nullptr));
  const std::string remote_origin = origin_of(context_.remote_url).value_or(context_.remote_url);
  permissions_ = std::make_unique<PermissionRequests>(
      remote_origin, data_folder_.problem ? std::string() : std::string(decisions.get()),
      permission_test_hook(context_.automation));
  notifications_ = std::make_unique<DesktopNotifications>(app_, [this] { present_main_window(); });
  // Made before the first command line, which may start an automation session on it.
  web_context_ = make_web_context();
  if (context_.live_pages) watch_live_pages();
}

gboolean Application::on_quit_signal(gpointer app) {
  g_application_quit(G_APPLICATION(app));
  return G_SOURCE_CONTINUE;
}

Application::~Application() {
  if (keyring_notice_ != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(keyring_notice_),
                                 reinterpret_cast<gpointer*>(&keyring_notice_));
  }
  for (const guint source : signal_sources_) g_source_remove(source);
  live_page_monitor_.reset();
  main_.reset();
  bridge_.reset();
  notifications_.reset();
  web_context_.reset();
}

int Application::run(int argc, char** argv) { return g_application_run(app_, argc, argv); }

GObjectPtr<WebKitWebContext> Application::make_web_context() {
  // Without a writable data folder the run keeps its storage in memory only, so that nothing
  // seems to be saved that is lost at the next start.
  GObjectPtr<WebKitWebsiteDataManager> data(
      data_folder_.problem ? webkit_website_data_manager_new_ephemeral()
                           : webkit_website_data_manager_new(
                                 "base-data-directory", data_folder_.path.c_str(),
                                 "base-cache-directory", data_folder_.cache_path.c_str(), nullptr));
  // A page that allocates without bound is ended at the ceiling (and recovers like a crash, see
  // crash_recovery.hpp) instead of growing until the kernel ends something.
  const MemoryCeiling ceiling = memory_ceiling(context_.automation);
  const MemoryPressureSettingsPtr memory(memory_pressure_settings(ceiling));
  GObjectPtr<WebKitWebContext> owned_context(
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                      "memory-pressure-settings", memory.get(), nullptr)));
  WebKitWebContext* web_context = owned_context.get();

  register_app_scheme(web_context, context_);
  permissions_->initialize(web_context);
  // Web content runs in bubblewrap's sandbox where the system offers it: a page cannot read the
  // user's files even if it compromises its web process.
  webkit_web_context_set_sandbox_enabled(web_context, TRUE);
  if (!let_web_processes_reach_the_display(web_context)) std::exit(1);
  enable_spell_checking(web_context, spelling_languages(g_getenv("LANGUAGE"), g_getenv("LANG")));
  install_page_bridge_module(web_context, context_.scripts.page_script, ceiling);

  const auto remote = url::parse(context_.remote_url);
  if (!context_.extra_ca_pem.empty()) {
    GErrorPtr error;
    GObjectPtr<GTlsCertificate> certificate(
        g_tls_certificate_new_from_pem(context_.extra_ca_pem.c_str(), -1, error.out()));
    if (certificate && remote) {
      webkit_web_context_allow_tls_certificate_for_host(web_context, certificate.get(),
                                                        remote->hostname().c_str());
    }
    if (!certificate) {
      log_line("VORN_EXTRA_CA: the certificate this build was given cannot be read (",
               LogReason(error ? error->message : nullptr), "), so it is not trusted");
    }
  }

  // Test builds only: the end-to-end tests answer the save dialog with a folder of their own.
  const char* save_folder = context_.automation ? std::getenv("VORN_TEST_SAVE_AS_FOLDER") : nullptr;
  install_download_policy(
      web_context, context_.access.remote_origin,
      save_folder != nullptr ? save_into_folder(save_folder) : native_save_dialog());

  if (context_.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  // Starts the network process now, while the window is built and the web process starts,
  // rather than when the view is made, and has the remote host's address ready for the start
  // page's hand-over.
  if (remote) webkit_web_context_prefetch_dns(web_context, remote->hostname().c_str());
  return owned_context;
}

WebKitWebView* Application::make_window_view(bool automation) {
  return install_window_policies(make_web_view(*web_context_, automation));
}

WebKitWebView* Application::make_web_view(WebKitWebContext& web_context, bool automation) {
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", &web_context,
                                            "user-content-manager", bridge_->content_manager(),
                                            "is-controlled-by-automation",
                                            automation ? TRUE : FALSE, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  const WindowSettings& window = context_.settings.windows.front();
  webkit_settings_set_enable_javascript(settings, window.javascript);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  if (context_.automation)
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  // The inspector and its "Inspect Element" entry exist in development builds only.
  webkit_settings_set_enable_developer_extras(settings, context_.developer_tools);
  // With no graphics device, WebKit would composite through GL drawn in software, which costs the
  // web process memory and CPU that drawing the pages on the CPU does not. WebGL still works.
  if (!context_.graphics_device) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return view;
}

WebKitWebView* Application::install_window_policies(WebKitWebView* view) {
  // First, so that it sees every load failure before a handler that stops the signal.
  install_start_page_reveal(view);
  permissions_->attach(view);
  notifications_->attach(view);

  install_navigation_policy(view, window_origins(),
                            [this](std::string address) { open_in_browser(std::move(address)); });
  install_load_failure_pages(view);  // after the navigation policy, which judges responses first
  install_crash_recovery(view);
  install_top_frame_guard(view, window_origins(), context_.remote_url);
  install_memory_release(view);

  // Test builds only: the print dialog answers itself with a PDF file, and the context menus
  // are written to a file as they are shown.
  const char* test_pdf = context_.automation ? std::getenv("VORN_TEST_PRINT_TO_PDF") : nullptr;
  printing_ = std::make_unique<PagePrinting>(
      view, test_pdf != nullptr ? std::optional<std::string>(test_pdf) : std::nullopt);
  const char* menu_log = context_.automation ? std::getenv("VORN_TEST_CONTEXT_MENU_LOG") : nullptr;
  install_page_context_menu(
      view, PageMenuActions{
                [this](std::string address) { open_in_browser(std::move(address)); },
                [this] { reload_page(); },
                [this] { printing_->print(); },
                context_.developer_tools,
                menu_log != nullptr ? menu_log : "",
            });
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  return view;
}

// Signing out makes the stored session unreadable for good, whatever becomes of the pages' own
// removal of it: the key it is sealed with is forgotten. When neither the keyring could save the
// key's removal nor the local storage can save the pages' removal, the sign-out lasts only for
// this run, and the user is told why.
void Application::end_stored_session(CallReply reply) {
  auto shared_reply = std::make_shared<CallReply>(std::move(reply));
  session_keys_.forget([this, shared_reply](bool removed) {
    const bool storage_kept =
        !data_folder_.problem && has_room_for_changes(free_bytes(data_folder_.path));
    const bool lasting = removed || storage_kept;
    if (!lasting && main_) main_->show_notice(kSignOutNotKeptNotice);
    shared_reply->resolve({{"lasting", lasting}});
  });
}

void Application::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_STARTED) static_cast<Application*>(data)->check_room_for_changes();
}

// A run that keeps its data looks again at each page load (not on a timer) whether the disk still
// has room for what the pages change, and says so once while it has not.
void Application::check_room_for_changes() {
  if (data_folder_.problem || !main_ || disk_full_notice_ != nullptr) return;
  if (has_room_for_changes(free_bytes(data_folder_.path))) return;
  disk_full_notice_ = main_->show_notice(kDiskFullNotice);
  g_object_add_weak_pointer(G_OBJECT(disk_full_notice_),
                            reinterpret_cast<gpointer*>(&disk_full_notice_));
}

void Application::watch_live_pages() {
  log_line("Live pages: serving the pages from ",
           LogPath(context_.live_pages->roots.front().native()),
           "; the window reloads when they change");
  live_page_monitor_ = std::make_unique<PageFolderMonitor>(context_.live_pages->roots,
                                                           [this] { reload_app_page(); });
}

// Only a page of the application origin came from the folders; a remote page is left alone.
void Application::reload_app_page() {
  if (!main_) return;
  const gchar* address = webkit_web_view_get_uri(main_->view());
  if (address == nullptr || origin_of(address) != kAppOrigin) return;
  webkit_web_view_reload_bypass_cache(main_->view());
}

std::vector<std::string> Application::window_origins() const {
  std::vector<std::string> origins = context_.access.bridge_origins;
  // Test builds only: the end-to-end tests show a page of another origin in the top frame, which
  // the policy otherwise refuses, to check what holds there on its own (it never gets the bridge).
  const char* extra = context_.automation ? std::getenv("VORN_TEST_EXTRA_TOP_ORIGIN") : nullptr;
  if (extra != nullptr && *extra != '\0') origins.emplace_back(extra);
  return origins;
}

void Application::open_in_browser(std::string address) {
  pool_.submit([this, address = std::move(address)] { (void)opener_.open(address); });
}

void Application::create_main_window(WebKitWebView* view) {
  const WindowSettings& settings = context_.settings.windows.front();
  MenuOptions menu{[this] { reload_page(); }, context_.developer_tools};
  main_ = std::make_unique<MainWindow>(settings, context_.product, view, app_, std::move(menu),
                                       [this] { printing_->print(); });
  if (data_folder_.problem) main_->show_notice(kUnwritableDataFolderNotice);
  bridge_->attach(view);
  g_application_hold(app_);
  g_signal_connect_swapped(main_->window(), "destroy", G_CALLBACK(+[](Application* self) {
                             // Launches still waiting are for a window that is gone.
                             self->pool_.drop_queued();
                             if (self->main_) {
                               end_web_process(self->main_->view());
                               self->bridge_->detach(self->main_->view());
                             }
                             self->main_.reset();  // the widgets are GTK's and already gone
                             g_application_release(self->app_);
                           }),
                           this);
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), main_->window());

  // WebKit starts the page's web process here, before this returns.
  load_start_page(view, context_.access.remote_origin);
  if (first_page_started_) std::exchange(first_page_started_, nullptr)();
  run_setup_hook(*this, [this](const std::vector<std::string>& links) {
    relay_deep_links(links, [this](std::string_view name, const nlohmann::json& payload) {
      bridge_->emit(name, payload);
    });
  });
}

void Application::present_main_window() {
  if (main_) present_window(main_->window());
}

void Application::report_no_browser() {
  if (no_browser_reported_ || !main_) return;
  no_browser_reported_ = true;
  log_line("Vorn cannot start a web browser: no application opens web addresses");
  main_->show_notice(kNoBrowserNotice);
}

void Application::show_keyring_wait(bool waiting) {
  if (waiting && keyring_notice_ == nullptr && main_) {
    keyring_notice_ = main_->show_notice(kKeyringWaitNotice);
    // The user may close it; the pointer is then cleared.
    g_object_add_weak_pointer(G_OBJECT(keyring_notice_),
                              reinterpret_cast<gpointer*>(&keyring_notice_));
  } else if (!waiting && keyring_notice_ != nullptr) {
    GtkWidget* notice = keyring_notice_;
    g_object_remove_weak_pointer(G_OBJECT(notice), reinterpret_cast<gpointer*>(&keyring_notice_));
    keyring_notice_ = nullptr;
    gtk_widget_destroy(notice);
  }
}

void Application::reload_page() {
  // On an error page this loads the address that failed, not the error page.
  if (main_) gtk::reload_page(main_->view());
}

void Application::subscribe_deep_links(DeepLinkHandler handler) {
  deep_link_subscriber_ = std::move(handler);
}

PlacementWindow* Application::web_view_window(std::string_view label) {
  if (!main_ || main_->settings().label != label) return nullptr;
  return main_.get();
}

void Application::deliver_links(const std::vector<std::string>& links) {
  if (deep_link_subscriber_ && !links.empty()) deep_link_subscriber_(links);
}

int Application::on_command_line(GApplication*, GApplicationCommandLine* command_line,
                                 gpointer data) {
  auto* self = static_cast<Application*>(data);
  int argc = 0;
  const GStrvPtr owned_argv(g_application_command_line_get_arguments(command_line, &argc));
  gchar** argv = owned_argv.get();
  std::vector<std::string> links;
  bool automation_switch = false;
  for (int i = 1; i < argc; ++i) {
    if (self->context_.automation && g_strcmp0(argv[i], "--automation") == 0) {
      automation_switch = true;
      continue;
    }
    links.emplace_back(argv[i]);
  }
  if (self->context_.automation) {
    GVariantDict* options = g_application_command_line_get_options_dict(command_line);
    if (g_variant_dict_contains(options, "automation")) automation_switch = true;
  }

  if (self->started_) {
    // A second start, with links or without: the one window comes forward, none is opened.
    if (self->main_) present_for_command_line(self->main_->window(), command_line);
  } else {
    self->started_ = true;
    if (automation_switch) {
      // The WebDriver session creates the window through its "create-web-view" request.
      self->driven_by_automation_ = true;
      g_application_hold(self->app_);
    } else {
      self->create_main_window(self->make_window_view(false));
    }
  }
  self->deliver_links(links);
  return 0;
}

void Application::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                        gpointer data) {
  const ApplicationInfoPtr info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), "Vorn");
  webkit_application_info_set_version(info.get(), 2, 0, 0);
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), data);
}

WebKitWebView* Application::on_automation_view(WebKitAutomationSession*, gpointer data) {
  auto* self = static_cast<Application*>(data);
  if (self->main_) return self->main_->view();
  WebKitWebView* view = self->make_window_view(true);
  self->create_main_window(view);
  if (self->driven_by_automation_) {
    self->driven_by_automation_ = false;
    g_application_release(self->app_);
  }
  return view;
}

void Application::run_on_ui_thread(std::function<void()> task) {
  auto* pending = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      pending, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

}  // namespace vorn::gtk
