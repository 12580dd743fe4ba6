// Loaded by WebKit into each web process of Vorn's web context. It gives the page bridge's script
// the one function through which its calls reach the UI process, and nothing else: the script is
// run by this extension in the top frame's page world as each document begins, before any script
// of the document, and receives the function as an argument, so that no global ever holds it.
//
// The function is post(text, done): `text` goes to the view as a user message, and done(true,
// answer) or done(false, reason) runs once with the view's answer. Each post function belongs to
// the document it was made for: it sends that document's origin, read when the document began,
// beside the text (never from the text, which page code can shape, nor from the frame's address
// when it sends, which moves as soon as another load starts), and it refuses once another
// document has replaced its own. Whether a document gets the bridge, the script decides itself;
// the UI process checks the origin that comes with every message against the document its view
// shows.
//
// The other way, the view sends each event to the page as a user message, and the extension hands
// its text to the mark that the world script leaves in the bridge world of the document that the
// top frame shows then (core/bridge/bridge_scripts.hpp); where there is no mark, it does nothing.
#include <webkit2/webkit-web-extension.h>

#include <string>
#include <utility>

#include "core/bridge/bridge_scripts.hpp"
#include "core/log_line.hpp"
#include "gtk/faults/web_process_memory_watch.hpp"
#include "gtk/glib_handles.hpp"

namespace {

using vorn::gtk::GCharPtr;
using vorn::gtk::GErrorPtr;
using vorn::gtk::GObjectPtr;

struct Extension {
  WebKitWebExtension* extension;
  std::string page_script;
  // Made here before any page, so that the view's scripts for the bridge world, which name it,
  // run in this world rather than in one of their own.
  GObjectPtr<WebKitScriptWorld> bridge_world;
};

// The document that a post function was made for: its page, looked up when the function is
// called (a function can outlive its document, but not its process), the top frame it began in,
// held weakly, and its origin.
class PostTarget {
 public:
  PostTarget(WebKitWebExtension* extension, WebKitWebPage* page, WebKitFrame* frame,
             std::string origin)
      : extension_(extension),
        page_id_(webkit_web_page_get_id(page)),
        frame_(frame),
        origin_(std::move(origin)) {
    g_object_add_weak_pointer(G_OBJECT(frame_), reinterpret_cast<gpointer*>(&frame_));
  }
  ~PostTarget() {
    if (frame_ != nullptr) {
      g_object_remove_weak_pointer(G_OBJECT(frame_), reinterpret_cast<gpointer*>(&frame_));
    }
  }
  PostTarget(const PostTarget&) = delete;
  PostTarget& operator=(const PostTarget&) = delete;

  const std::string& origin() const { return origin_; }

  // The page, while its top frame shows the document that `value` belongs to: a document that
  // another one has replaced (which the back/forward cache may bring back) can still run, but
  // its post function refuses meanwhile. WebKit keeps one context object per document's global
  // object while it is referenced, and `value` holds its own.
  WebKitWebPage* page_showing_document_of(JSCValue* value) const {
    WebKitWebPage* page = webkit_web_extension_get_page(extension_, page_id_);
    if (page == nullptr || frame_ == nullptr) return nullptr;
    const GObjectPtr<JSCContext> current(webkit_frame_get_js_context(frame_));
    return current.get() == jsc_value_get_context(value) ? page : nullptr;
  }

 private:
  WebKitWebExtension* extension_;
  guint64 page_id_;
  WebKitFrame* frame_;
  std::string origin_;
};

// The origin of the document that has just begun in `context`, as the page-world script reads it
// (scheme://host[:port]), before any of the document's scripts has run.
std::string document_origin(JSCContext* context) {
  constexpr char kOrigin[] = "location.protocol + '//' + location.host";
  const GObjectPtr<JSCValue> value(jsc_context_evaluate(context, kOrigin, -1));
  std::string origin;
  if (value && jsc_value_is_string(value.get())) {
    const GCharPtr text(jsc_value_to_string(value.get()));
    origin = text.get();
  }
  jsc_context_clear_exception(context);
  return origin;
}

void call_done(JSCValue* done, bool ok, const char* text) {
  const GObjectPtr<JSCValue> result(jsc_value_function_call(done, G_TYPE_BOOLEAN, ok ? TRUE : FALSE,
                                                            G_TYPE_STRING, text, G_TYPE_NONE));
  // The page's own handlers run later, as microtasks; what could throw here is the bridge
  // script's own settling, whose failure must not stay behind for the next call to trip over.
  jsc_context_clear_exception(jsc_value_get_context(done));
}

void on_answer(GObject* page, GAsyncResult* result, gpointer data) {
  const GObjectPtr<JSCValue> done(static_cast<JSCValue*>(data));
  GErrorPtr error;
  const GObjectPtr<WebKitUserMessage> answer(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, error.out()));
  GVariant* parameters = answer ? webkit_user_message_get_parameters(answer.get()) : nullptr;
  if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    call_done(done.get(), true, g_variant_get_string(parameters, nullptr));
  } else {
    call_done(done.get(), false, error ? error->message : "Malformed reply");
  }
}

void post(const char* text, JSCValue* done, gpointer data) {
  const auto* target = static_cast<const PostTarget*>(data);
  if (!jsc_value_is_function(done)) return;
  WebKitWebPage* page = target->page_showing_document_of(done);
  if (page == nullptr) {
    call_done(done, false, "The page has gone");
    return;
  }
  const std::string name(vorn::kBridgeMessage);
  const GObjectPtr<WebKitUserMessage> message(WEBKIT_USER_MESSAGE(g_object_ref_sink(
      webkit_user_message_new(name.c_str(), g_variant_new("(ss)", target->origin().c_str(),
                                                          text != nullptr ? text : "")))));
  webkit_web_page_send_message_to_view(page, message.get(), nullptr, on_answer, g_object_ref(done));
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer data) {
  if (!webkit_frame_is_main_frame(frame)) return;
  const auto* self = static_cast<const Extension*>(data);
  const GObjectPtr<JSCContext> owned_context(
      webkit_frame_get_js_context_for_script_world(frame, world));
  JSCContext* context = owned_context.get();
  auto* target = new PostTarget(self->extension, page, frame, document_origin(context));
  const GObjectPtr<JSCValue> install(jsc_context_evaluate_with_source_uri(
      context, self->page_script.c_str(), static_cast<gssize>(self->page_script.size()),
      "vorn-bridge:page-script", 1));
  const GObjectPtr<JSCValue> post_function(jsc_value_new_function(
      context, nullptr, G_CALLBACK(post), target,
      [](gpointer memory) { delete static_cast<PostTarget*>(memory); }, G_TYPE_NONE, 2,
      G_TYPE_STRING, JSC_TYPE_VALUE));
  if (jsc_value_is_function(install.get())) {
    const GObjectPtr<JSCValue> installed(
        jsc_value_function_call(install.get(), JSC_TYPE_VALUE, post_function.get(), G_TYPE_NONE));
  }
  if (JSCException* exception = jsc_context_get_exception(context)) {
    // The script's own fault, never the page's: its text says nothing about the page.
    vorn::log_line("The page bridge could not be installed: ",
                   vorn::LogReason(jsc_exception_get_message(exception)));
    jsc_context_clear_exception(context);
  }
}

// Hands one event's JSON text to the mark in the bridge world of the document that the top frame
// shows now.
void deliver_event(WebKitWebPage* page, WebKitScriptWorld* world, const char* text) {
  // Deprecated for site isolation, which puts frames of other sites in other processes; WebKitGTK
  // does not isolate sites unless asked to, and Vorn does not ask, so the top frame is always in
  // the page's process.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (frame == nullptr) return;
  const GObjectPtr<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
  const std::string mark(vorn::kDeliverEventMark);
  const GObjectPtr<JSCValue> deliver(jsc_context_get_value(context.get(), mark.c_str()));
  if (deliver && jsc_value_is_function(deliver.get())) {
    const GObjectPtr<JSCValue> result(
        jsc_value_function_call(deliver.get(), G_TYPE_STRING, text, G_TYPE_NONE));
  }
  // A handler's fault is the page's, reported in its own world; nothing stays for the next event.
  jsc_context_clear_exception(context.get());
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer data) {
  if (vorn::kBridgeEventMessage != webkit_user_message_get_name(message)) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    const auto* self = static_cast<const Extension*>(data);
    deliver_event(page, self->bridge_world.get(), g_variant_get_string(parameters, nullptr));
  }
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer data) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), data);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* user_data) {
  auto* data = const_cast<GVariant*>(user_data);  // GLib's accessors take no const
  if (data == nullptr || !g_variant_is_of_type(data, G_VARIANT_TYPE("(std)"))) {
    vorn::log_line("The page bridge was started without its script");
    return;
  }
  const char* script = nullptr;
  guint64 memory_limit_bytes = 0;
  double memory_watch_seconds = 0;
  g_variant_get(data, "(&std)", &script, &memory_limit_bytes, &memory_watch_seconds);
  vorn::gtk::start_web_process_memory_watch(extension, memory_limit_bytes, memory_watch_seconds);
  // Lives as long as the web process.
  const std::string world(vorn::kBridgeWorld);
  auto* self = new Extension{
      extension, script,
      GObjectPtr<WebKitScriptWorld>(webkit_script_world_new_with_name(world.c_str()))};
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), self);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), self);
}
