/*
 * Answers WebKit's requests for the application's URI scheme, each in a single pass: the asset
 * lookup yields a complete response, whose body, status and headers are then repacked into the
 * GLib, libsoup and WebKit objects that finish the request. The one thing shared between requests
 * is the AppContext, borrowed as callback data.
 */
#include "gtk/assets/scheme_handler.hpp"

#include <string>

#include "core/assets/asset_response.hpp"
#include "core/url/app_origin.hpp"

namespace vorn::gtk {

namespace {

const char* reason_phrase(int status) { return status == 200 ? "OK" : "Internal Server Error"; }

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const auto& app = *static_cast<const AppContext*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  HttpResponse response = app.live_pages ? answer_asset_request(*app.live_pages, uri, kAppOrigin)
                                         : answer_asset_request(app.assets, uri, kAppOrigin);

  // WebKit may read the stream after this function has returned, so the body moves to the heap,
  // and the bytes delete it with their last reference.
  auto* body = new std::string(std::move(response.body));
  const GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes.get()));

  GObjectPtr<WebKitURISchemeResponse> reply(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status),
                                        reason_phrase(response.status));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    const std::string name_text(name);
    if (g_ascii_strcasecmp(name_text.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(reply.get(), value.c_str());
    }
    // Appending keeps headers that repeat a name; replacing would leave only the last.
    soup_message_headers_append(headers, name_text.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const AppContext& app) {
  const std::string scheme(kAppScheme);
  // The null destroy callback leaves `app` with the caller; `answer` casts the pointer back to
  // const.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer,
                                         const_cast<AppContext*>(&app), nullptr);
  // Without this, HTTPS pages that include the scheme's resources would raise mixed content
  // warnings.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), scheme.c_str());
}

}  // namespace vorn::gtk
