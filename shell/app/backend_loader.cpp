/*
 * Finds the GTK backend relative to the running executable, opens it and looks up its entry point.
 * The first candidate that exists decides the outcome: if it fails to load or lacks the entry
 * point, the second folder is not tried.
 */
#include "backend_loader.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <filesystem>

namespace vorn {

namespace {
std::filesystem::path executable_folder() {
  std::array<char, 4096> buffer{};
  // readlink writes no terminating zero, so the path is built from the returned length.
  const auto length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return {};
  return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)))
      .parent_path();
}
}  // namespace

BackendMain load_backend(std::string& error) {
  const auto folder = executable_folder();
  for (const auto& candidate :
       {folder / VORN_BACKEND_FILE, folder / VORN_BACKEND_INSTALL_DIR / VORN_BACKEND_FILE}) {
    if (!std::filesystem::exists(candidate)) continue;
    void* library = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      // dlerror clears its message once read, so it is copied straight away.
      error = dlerror();
      return nullptr;
    }
    if (void* entry = dlsym(library, kBackendEntryPoint)) {
      return reinterpret_cast<BackendMain>(entry);
    }
    error = dlerror();
    return nullptr;
  }
  error = "the GTK backend (" VORN_BACKEND_FILE ") is not installed beside the executable";
  return nullptr;
}

}  // namespace vorn
