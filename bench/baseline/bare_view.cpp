// The baseline that Vorn is measured against: one window with a bare WebKitGTK view that opens
// an address, with no shell logic. With --floor it also offers the least a page bridge can be:
// a main-world message handler "floor" that answers at once, and a burst of native-to-page
// events through the same call that Vorn uses to emit. --size gives the window's size (a view's
// memory grows with the area it paints, so the benchmark opens it at the size of Vorn's window).
// --cpu-drawing turns hardware acceleration off, as Vorn does on a computer without a graphics
// device, for a like-for-like comparison there.
//
//   vorn_bare_view URL [--trust CERT_PEM] [--floor] [--size WIDTHxHEIGHT] [--cpu-drawing]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

WebKitWebView* g_view = nullptr;

void emit_burst(long count) {
  static const char kBody[] =
      "window.dispatchEvent(new CustomEvent('floor-event', {detail: message}));";
  for (long i = 0; i < count; ++i) {
    const std::string message =
        "{\"name\":\"oauth-callback\",\"payload\":\"burst=" + std::to_string(i) + "\"}";
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "message", g_variant_new_string(message.c_str()));
    webkit_web_view_call_async_javascript_function(g_view, kBody, -1,
                                                   g_variant_builder_end(&arguments), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
  }
}

gboolean on_floor_message(WebKitUserContentManager*, JSCValue* value,
                          WebKitScriptMessageReply* reply, gpointer) {
  char* text = jsc_value_to_string(value);
  long burst = 0;
  if (std::strncmp(text, "burst:", 6) == 0) burst = std::strtol(text + 6, nullptr, 10);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), text);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  g_free(text);
  if (burst > 0) emit_burst(burst);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* url = nullptr;
  const char* trust = nullptr;
  bool floor = false;
  bool cpu_drawing = false;
  int width = 1200;
  int height = 800;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--trust") == 0 && i + 1 < argc) {
      trust = argv[++i];
    } else if (std::strcmp(argv[i], "--floor") == 0) {
      floor = true;
    } else if (std::strcmp(argv[i], "--cpu-drawing") == 0) {
      cpu_drawing = true;
    } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      char* end = nullptr;
      width = static_cast<int>(std::strtol(argv[++i], &end, 10));
      height = *end == 'x' ? static_cast<int>(std::strtol(end + 1, nullptr, 10)) : 0;
    } else {
      url = argv[i];
    }
  }
  if (url == nullptr || width <= 0 || height <= 0) {
    g_printerr(
        "usage: vorn_bare_view URL [--trust CERT_PEM] [--floor] [--size WIDTHxHEIGHT] "
        "[--cpu-drawing]\n");
    return 2;
  }

  WebKitWebContext* context = webkit_web_context_get_default();
  if (trust != nullptr) {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(trust, &error);
    if (certificate == nullptr) {
      g_printerr("%s\n", error->message);
      return 1;
    }
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, "127.0.0.1");
    g_object_unref(certificate);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (floor) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor",
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::floor",
                     G_CALLBACK(on_floor_message), nullptr);
  }
  g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                        "user-content-manager", content, nullptr));
  if (cpu_drawing) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(g_view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(g_view, url);
  gtk_main();
  return 0;
}
