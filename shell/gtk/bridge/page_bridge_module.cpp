#include "gtk/bridge/page_bridge_module.hpp"

#include <dlfcn.h>

#include <filesystem>

#include "core/log_line.hpp"

namespace vorn::gtk {

namespace {
// The folder of the shared library that holds this code: the backend, wherever it was loaded
// from (the build folder or the installed library folder).
std::filesystem::path backend_folder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&backend_folder), &info) == 0 ||
      info.dli_fname == nullptr) {
    return {};
  }
  return std::filesystem::path(info.dli_fname).parent_path();
}
}  // namespace

void install_page_bridge_module(WebKitWebContext* web_context, const std::string& page_script,
                                const MemoryCeiling& ceiling) {
  const auto folder = backend_folder() / VORN_WEB_EXTENSION_FOLDER;
  std::error_code error;
  if (!std::filesystem::exists(folder / VORN_WEB_EXTENSION_FILE, error)) {
    log_line("The page bridge (" VORN_WEB_EXTENSION_FOLDER "/" VORN_WEB_EXTENSION_FILE
             ") is not installed beside the GTK backend: pages cannot reach Vorn");
    return;
  }
  webkit_web_context_set_web_extensions_directory(web_context, folder.c_str());
  // The sandboxed web process sees only what it is given; the module's folder is read-only.
  webkit_web_context_add_path_to_sandbox(web_context, folder.c_str(), TRUE);
  const auto limit_bytes = static_cast<guint64>(static_cast<double>(ceiling.limit_mb) *
                                                ceiling.kill_threshold * 1024 * 1024);
  webkit_web_context_set_web_extensions_initialization_user_data(
      web_context,
      g_variant_new("(std)", page_script.c_str(), limit_bytes, ceiling.watch_interval_seconds));
}

}  // namespace vorn::gtk
