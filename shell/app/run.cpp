#include "run.hpp"

#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend_loader.hpp"
#include "compiled_inputs.hpp"
#include "context_thread.hpp"
#include "core/log_line.hpp"
#include "core/startup/graphics_device.hpp"
#include "core/startup/lasting_switches.hpp"
#include "core/startup/start_switches.hpp"
#include "forwarding_application.hpp"
#include "instance_lock.hpp"
#include "running_instance.hpp"
#include "session_bus_keeper.hpp"

namespace vorn {

namespace {

constexpr const char* kApplicationId = "com.vorn.app";
// How long a start waits for a running instance that lost its session bus to take its name back
// from a new one.
constexpr std::chrono::milliseconds kRunningInstancePatience{5000};

// The process's own arguments, byte for byte, as the kernel holds them.
std::vector<std::string> process_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::string::size_type start = 0;
  while (start < all.size()) {
    const auto end = all.find('\0', start);
    arguments.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (arguments.empty()) arguments.emplace_back("vorn");
  return arguments;
}

// Ends the start with one line on standard error, made as log_line makes it.
template <typename... Pieces>
[[noreturn]] void fatal(const Pieces&... pieces) {
  log_line(pieces...);
  std::exit(1);
}

AppContext build_context() {
  CompiledInputs inputs = compiled_inputs();
  if (inputs.automation && std::getenv("VORN_TEST_CONTEXT_PANIC") != nullptr) {
    throw std::runtime_error("context build stopped on request of the test environment");
  }
  // The end-to-end tests check what a start says of a certificate it cannot read.
  const char* test_extra_ca = std::getenv("VORN_TEST_EXTRA_CA_PEM");
  if (inputs.automation && test_extra_ca != nullptr) inputs.extra_ca_pem = test_extra_ca;
  // The end-to-end tests edit pages in a copy of the page folder, never in the sources.
  const char* test_page_folder = std::getenv("VORN_TEST_PAGE_FOLDER");
  if (inputs.automation && inputs.live_pages && test_page_folder != nullptr) {
    inputs.live_pages->roots.front() = test_page_folder;
  }
  return build_app_context(inputs);
}

// Registers on the session bus. Without a usable bus every start becomes a primary instance of
// its own, as GLib has no one to forward to.
GApplication* new_application(GApplicationFlags flags, bool automation) {
  GApplication* app = new_forwarding_application(kApplicationId, flags);
  if (automation) {
    // WebKit's WebDriver starts the browser it drives with this switch.
    g_application_add_main_option(app, "automation", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE,
                                  "Let WebDriver drive this instance", nullptr);
  }
  return app;
}

GApplication* register_application(bool automation) {
  GApplication* app = new_application(G_APPLICATION_HANDLES_COMMAND_LINE, automation);
  if (g_application_register(app, nullptr, nullptr)) return app;
  g_object_unref(app);
  app = new_application(
      static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_NON_UNIQUE),
      automation);
  GError* error = nullptr;
  if (!g_application_register(app, nullptr, &error)) {
    fatal("running the application failed: ", LogReason(error->message));
  }
  return app;
}

// Switches that GTK and WebKit read while they start. Without a graphics device, GL is drawn in
// software, and the window draws its widgets with cairo and its pages on the CPU: GTK would still
// open GL when it opens the display, to pick visuals for GL drawing (loading Mesa's software
// driver and LLVM before the window can be built), and WebKit would open it for
// pages drawn on the GPU before the first page can load. The web process opens the display
// with GTK too, so the switches stay until it has started.
std::vector<StartSwitches::Switch> toolkit_start_switches(bool graphics_device) {
  if (graphics_device) return {};
  return {{"GDK_GL", "disable"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}};
}

// The system's root, for the loaded kernel modules. Test builds take another from their end-to-end
// tests, which show the switches a driver brings on a machine without it.
std::filesystem::path system_root() {
#if VORN_AUTOMATION_BUILD
  if (const char* root = std::getenv("VORN_TEST_SYSTEM_ROOT")) return root;
#endif
  return "/";
}

}  // namespace

void run() {
  const bool graphics_device = has_graphics_device();
  // Before the first thread; the lasting ones first, so that the start switches leave them be
  // when they are cleared.
  const StartSwitches lasting(lasting_switches(system_root()));
  StartSwitches start_switches(toolkit_start_switches(graphics_device));
  AppContext context = build_context_on_thread(build_context);
  context.graphics_device = graphics_device;

  std::vector<std::string> arguments = process_arguments();
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(arguments.size());

  // One instance per user: a start that finds another one running but cannot reach it must not
  // open a second window over the first.
  InstanceLock lock(instance_lock_path(kApplicationId));
  if (wait_for_running_instance(lock, kApplicationId, kRunningInstancePatience) ==
      InstanceSearch::kUnreachable) {
    log_unreachable_instance(arguments);
    std::exit(1);
  }

  GApplication* app = register_application(context.automation);
  if (g_application_get_is_remote(app)) {
    // Hands the whole command line, byte for byte, to the running instance and exits.
    const int status = g_application_run(app, argc, argv.data());
    std::exit(status);
  }
  if (lock.try_acquire() == InstanceLock::State::kHeldElsewhere) {
    // The running instance lost the bus name between our look and our registration.
    log_unreachable_instance(arguments);
    std::exit(1);
  }

  std::string error;
  BackendMain backend_main = load_backend(error);
  if (backend_main == nullptr) fatal("running the application failed: ", LogReason(error));
  int status = 0;
  {
    SessionBusKeeper bus_keeper(app);
    status = backend_main(app, &context, argc, argv.data(), [&] { start_switches.clear(); });
  }
  std::exit(status);
}

}  // namespace vorn
