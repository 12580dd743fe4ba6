// Where the primary instance's first moments go: loading the GTK backend with everything it
// links (GTK, WebKitGTK, libsecret), then starting GTK. Prints JSON with both times in ms.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vorn_load_probe BACKEND_LIBRARY\n");
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  const auto loaded = Clock::now();
  using GtkInit = void (*)(int*, char***);
  auto gtk_init = reinterpret_cast<GtkInit>(dlsym(RTLD_DEFAULT, "gtk_init"));
  if (gtk_init == nullptr) {
    std::fprintf(stderr, "gtk_init not found\n");
    return 1;
  }
  gtk_init(nullptr, nullptr);
  const auto started = Clock::now();
  const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf("{\"load_ms\": %.3f, \"gtk_init_ms\": %.3f}\n", ms(loaded - start),
              ms(started - loaded));
  return 0;
}
