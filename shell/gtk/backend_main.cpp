#include <gio/gio.h>

#include "application.hpp"

// Called by run() in the primary instance, once the application is registered on the bus.
extern "C" __attribute__((visibility("default"))) int vorn_backend_main(GApplication* app,
                                                                        vorn::AppContext* context,
                                                                        int argc, char** argv) {
  gtk_init(nullptr, nullptr);
  vorn::gtk::Application application(app, *context);
  return application.run(argc, argv);
}
