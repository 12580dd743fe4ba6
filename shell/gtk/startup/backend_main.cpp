/*
 * Exports the entry point of the GTK backend, which checks the data folder, starts GTK and returns
 * what the Application's run() gives back.
 */
#include <gio/gio.h>

#include <functional>
#include <type_traits>
#include <utility>

#include "core/backend.hpp"
#include "gtk/faults/data_folder.hpp"
#include "gtk/startup/application.hpp"

// Called by run() in the primary instance, once the application is registered on the bus.
extern "C" __attribute__((visibility("default"))) int vorn_backend_main(
    GApplication* app, vorn::AppContext* context, int argc, char** argv,
    const std::function<void()>& first_page_started) {
  vorn::gtk::DataFolder data = vorn::gtk::check_data_folder(context->settings.identifier);
  gtk_init(nullptr, nullptr);
  vorn::gtk::Application application(app, *context, std::move(data), first_page_started);
  return application.run(argc, argv);
}

// A symbol loaded by name carries no type, so a changed signature would otherwise show only as a
// broken call at run time.
static_assert(std::is_same_v<decltype(&vorn_backend_main), vorn::BackendMain>,
              "the entry point has the type that start-up loads it as");
