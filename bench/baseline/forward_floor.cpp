// The least a second start can do: register under the application's id on the session bus and
// hand its command line to the running instance, with GIO alone and nothing else.
#include <gio/gio.h>

int main(int argc, char** argv) {
  GApplication* app = g_application_new("com.vorn.app", G_APPLICATION_HANDLES_COMMAND_LINE);
  const int status = g_application_run(app, argc, argv);
  g_object_unref(app);
  return status;
}
