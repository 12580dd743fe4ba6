// Loaded by WebKit into each web process of Vorn's web context. It gives the page bridge's script
// the one function through which its calls reach the UI process, and nothing else: the script is
// run by this extension in the top frame's page world as each document begins, before any script
// of the document, and receives the function as an argument, so that no global ever holds it.
//
// The function is post(text, done): `text` goes to the view as a user message, and done(true,
// answer) or done(false, reason) runs once with the view's answer. Which origin a document has,
// and whether it gets the bridge, the script decides itself; the UI process checks every message
// against the address of the view it came from.
#include <webkit2/webkit-web-extension.h>

#include <cstdio>
#include <string>

#include "core/bridge_scripts.hpp"

namespace {

struct Extension {
  WebKitWebExtension* extension;
  std::string page_script;
};

// The page that a post function sends through, looked up when it is called: a function can
// outlive the document it was made for, but not its process.
struct PostTarget {
  WebKitWebExtension* extension;
  guint64 page_id;
};

void call_done(JSCValue* done, bool ok, const char* text) {
  JSCValue* result = jsc_value_function_call(done, G_TYPE_BOOLEAN, ok ? TRUE : FALSE, G_TYPE_STRING,
                                             text, G_TYPE_NONE);
  if (result != nullptr) g_object_unref(result);
  // The page's own handlers run later, as microtasks; what could throw here is the bridge
  // script's own settling, whose failure must not stay behind for the next call to trip over.
  jsc_context_clear_exception(jsc_value_get_context(done));
}

void on_answer(GObject* page, GAsyncResult* result, gpointer data) {
  auto* done = static_cast<JSCValue*>(data);
  GError* error = nullptr;
  WebKitUserMessage* answer =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &error);
  GVariant* parameters = answer != nullptr ? webkit_user_message_get_parameters(answer) : nullptr;
  if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    call_done(done, true, g_variant_get_string(parameters, nullptr));
  } else {
    call_done(done, false, error != nullptr ? error->message : "Malformed reply");
  }
  g_clear_error(&error);
  if (answer != nullptr) g_object_unref(answer);
  g_object_unref(done);
}

void post(const char* text, JSCValue* done, gpointer data) {
  const auto* target = static_cast<const PostTarget*>(data);
  if (!jsc_value_is_function(done)) return;
  WebKitWebPage* page = webkit_web_extension_get_page(target->extension, target->page_id);
  if (page == nullptr) {
    call_done(done, false, "The page has gone");
    return;
  }
  const std::string name(vorn::kBridgeMessage);
  WebKitUserMessage* message =
      webkit_user_message_new(name.c_str(), g_variant_new_string(text != nullptr ? text : ""));
  g_object_ref_sink(message);
  webkit_web_page_send_message_to_view(page, message, nullptr, on_answer, g_object_ref(done));
  g_object_unref(message);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer data) {
  if (!webkit_frame_is_main_frame(frame)) return;
  const auto* self = static_cast<const Extension*>(data);
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* install = jsc_context_evaluate_with_source_uri(
      context, self->page_script.c_str(), static_cast<gssize>(self->page_script.size()),
      "vorn-bridge:page-script", 1);
  auto* target = new PostTarget{self->extension, webkit_web_page_get_id(page)};
  JSCValue* post_function = jsc_value_new_function(
      context, nullptr, G_CALLBACK(post), target,
      [](gpointer memory) { delete static_cast<PostTarget*>(memory); }, G_TYPE_NONE, 2,
      G_TYPE_STRING, JSC_TYPE_VALUE);
  if (jsc_value_is_function(install)) {
    JSCValue* installed =
        jsc_value_function_call(install, JSC_TYPE_VALUE, post_function, G_TYPE_NONE);
    if (installed != nullptr) g_object_unref(installed);
  }
  if (JSCException* exception = jsc_context_get_exception(context)) {
    // The script's own fault, never the page's: its text says nothing about the page.
    std::fprintf(stderr, "The page bridge could not be installed: %s\n",
                 jsc_exception_get_message(exception));
    jsc_context_clear_exception(context);
  }
  g_object_unref(post_function);
  g_object_unref(install);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* user_data) {
  auto* data = const_cast<GVariant*>(user_data);  // GLib's accessors take no const
  if (data == nullptr || !g_variant_is_of_type(data, G_VARIANT_TYPE("(s)"))) {
    std::fprintf(stderr, "The page bridge was started without its script\n");
    return;
  }
  const char* script = nullptr;
  g_variant_get(data, "(&s)", &script);
  // Lives as long as the web process.
  auto* self = new Extension{extension, script};
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), self);
}
