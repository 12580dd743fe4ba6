/*
 * Settles WebKit permission requests, either at once or through a GTK dialog that is answered
 * later. on_request classifies the request, denies what may not be asked, reuses a remembered
 * notification answer and otherwise calls ask, whose dialog owns a Prompt until on_response or the
 * dialog's end settles it. Notification answers go into decisions_, which is read from the
 * decisions file at construction, written back after each new answer and handed to WebKit by
 * on_initialize. Callbacks and prompts keep a bare pointer to this object, so it must outlive
 * them.
 */
#include "gtk/permissions/permission_requests.hpp"

#include <fstream>
#include <utility>

namespace vorn::gtk {

namespace {

// An empty result makes on_request deny without a prompt. Camera and microphone together are
// tested before either alone, so a request for both gets one question that names both rather than
// the camera only.
std::optional<PermissionKind> kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::kNotifications;
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::kGeolocation;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // Screen sharing is not among what a page may ask for.
    if (webkit_user_media_permission_is_for_display_device(media)) return std::nullopt;
    const bool camera = webkit_user_media_permission_is_for_video_device(media);
    const bool microphone = webkit_user_media_permission_is_for_audio_device(media);
    if (camera && microphone) return PermissionKind::kCameraAndMicrophone;
    if (camera) return PermissionKind::kCamera;
    if (microphone) return PermissionKind::kMicrophone;
  }
  return std::nullopt;
}

// A file that is missing or unreadable gives an empty string, the same as an empty file, so a
// first run needs no special case. The length is passed along, so the text is not cut at a zero
// byte.
std::string read_file(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return {};
  const GCharPtr owned(contents);
  return {contents, length};
}

// A list of security origins that it owns.
struct OriginListFree {
  void operator()(GList* list) const {
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
  }
};
using OriginListPtr = std::unique_ptr<GList, OriginListFree>;

// Picks the origins whose decision equals the flag: with one origin allowed and another denied,
// true lists the first and false the second. An origin that WebKit cannot parse is left out.
// Prepending reverses the order, which carries no meaning here.
OriginListPtr origins_with(const NotificationDecisions& decisions, bool allowed) {
  GList* list = nullptr;
  for (const auto& [origin, decision] : decisions.all()) {
    if (decision != allowed) continue;
    if (WebKitSecurityOrigin* parsed = webkit_security_origin_new_for_uri(origin.c_str())) {
      list = g_list_prepend(list, parsed);
    }
  }
  return OriginListPtr(list);
}

}  // namespace

// State of one open dialog, owned by that dialog. A null request means it has been answered, which
// is how on_response and the dialog's clean-up avoid answering twice.
struct PermissionRequests::Prompt {
  PermissionRequests* owner;
  GObjectPtr<WebKitPermissionRequest> request;
  PermissionKind kind;
};

// decisions_ is parsed from the path already moved into decisions_file_, so that member has to
// stay declared before decisions_ in the class.
PermissionRequests::PermissionRequests(std::string remote_origin, std::string decisions_file,
                                       std::optional<TestHook> test_hook)
    : remote_origin_(std::move(remote_origin)),
      decisions_file_(std::move(decisions_file)),
      decisions_(NotificationDecisions::parse(read_file(decisions_file_))),
      test_hook_(std::move(test_hook)) {}

// Connect this before the context emits the signal; a handler added afterwards misses it, and the
// stored answers are not handed over.
void PermissionRequests::initialize(WebKitWebContext* context) {
  g_signal_connect(context, "initialize-notification-permissions", G_CALLBACK(on_initialize), this);
}

void PermissionRequests::on_initialize(WebKitWebContext* context, gpointer data) {
  auto* self = static_cast<PermissionRequests*>(data);
  // Both lists own their origins and are freed when this handler returns.
  const OriginListPtr allowed = origins_with(self->decisions_, true);
  const OriginListPtr denied = origins_with(self->decisions_, false);
  webkit_web_context_initialize_notification_permissions(context, allowed.get(), denied.get());
}

void PermissionRequests::attach(WebKitWebView* view) {
  g_signal_connect(view, "permission-request", G_CALLBACK(on_request), this);
}

gboolean PermissionRequests::on_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                        gpointer data) {
  auto* self = static_cast<PermissionRequests*>(data);
  const auto kind = kind_of(request);
  const gchar* page = webkit_web_view_get_uri(view);
  // Testing the kind first keeps the later dereference valid. A view without an address is denied
  // like a page that may not ask.
  if (!kind || page == nullptr || !may_ask_for_permission(page, self->remote_origin_)) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  if (*kind == PermissionKind::kNotifications) {
    // WebKit may ask again although it was handed the answer at start: give it the same one.
    if (const auto remembered = self->decisions_.allowed(self->remote_origin_)) {
      // The outer test says whether an answer exists, this one which answer it is, so a remembered
      // denial is not mistaken for no answer.
      if (*remembered) {
        webkit_permission_request_allow(request);
      } else {
        webkit_permission_request_deny(request);
      }
      return TRUE;
    }
  }
  // Returns while the dialog is still open; the request is answered later from on_response. TRUE
  // then only tells WebKit that the request is taken care of.
  self->ask(view, request, *kind);
  return TRUE;
}

void PermissionRequests::ask(WebKitWebView* view, WebKitPermissionRequest* request,
                             PermissionKind kind) {
  const std::string question = permission_question(kind, remote_origin_);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // The question goes in through "%s" because the function expects a printf format, and a percent
  // sign in the text would be read as one. A view outside any window is its own toplevel, hence
  // the window check.
  GtkWidget* dialog = gtk_message_dialog_new(
      GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Deny", GTK_RESPONSE_REJECT, "_Allow",
                         GTK_RESPONSE_ACCEPT, nullptr);
  // Pressing Enter straight away denies.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  gtk_window_set_title(GTK_WINDOW(dialog), "Vorn");

  // The extra reference keeps the request alive after the signal handler has returned.
  auto* prompt = new Prompt{
      this, GObjectPtr<WebKitPermissionRequest>(WEBKIT_PERMISSION_REQUEST(g_object_ref(request))),
      kind};
  g_object_set_data_full(G_OBJECT(dialog), "vorn-permission-prompt", prompt, [](gpointer p) {
    auto* pending = static_cast<Prompt*>(p);
    // A prompt that goes away unanswered (its window destroyed) denies, and is not remembered.
    if (pending->request) webkit_permission_request_deny(pending->request.get());
    delete pending;
  });
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), prompt);
  gtk_widget_show(dialog);

  if (test_hook_) {
    if (!test_hook_->log.empty()) std::ofstream(test_hook_->log, std::ios::app) << question << '\n';
    const gint answer = test_hook_->answer ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_REJECT;
    using PendingAnswer = std::pair<GObjectPtr<GtkDialog>, gint>;
    // The answer is sent from the main loop, after on_request has returned, and takes the same
    // path through on_response as a click. The pair holds a reference to the dialog, so the
    // pointer stays valid if the dialog is destroyed first; the last function frees the pair.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer d) -> gboolean {
          auto* target = static_cast<PendingAnswer*>(d);
          gtk_dialog_response(target->first.get(), target->second);
          return G_SOURCE_REMOVE;
        },
        new PendingAnswer(GTK_DIALOG(g_object_ref(dialog)), answer),
        [](gpointer d) { delete static_cast<PendingAnswer*>(d); });
  }
}

void PermissionRequests::on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* prompt = static_cast<Prompt*>(data);
  if (!prompt->request) return;
  // Closing the dialog gives a response that is neither button: the request is denied, but nothing
  // is remembered and the site can ask again.
  const bool answered = response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT;
  const bool allowed = response == GTK_RESPONSE_ACCEPT;
  // Moving the request out marks the prompt as answered before the dialog is destroyed; otherwise
  // the clean-up function would deny a request that was just allowed.
  const GObjectPtr<WebKitPermissionRequest> request = std::move(prompt->request);
  if (allowed) {
    webkit_permission_request_allow(request.get());
  } else {
    webkit_permission_request_deny(request.get());
  }
  if (answered && prompt->kind == PermissionKind::kNotifications) {
    prompt->owner->remember_notifications(allowed);
  }
  // Comes last because destroying the dialog can free the prompt, which is read just above.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Memory is updated before the file, so on_request gives this answer from now on whatever happens
// to the write. The whole set is written out each time, not just the new answer.
void PermissionRequests::remember_notifications(bool allowed) {
  decisions_.remember(remote_origin_, allowed);
  if (decisions_file_.empty()) return;  // nothing is kept in this run
  const std::string text = decisions_.serialise();
  GCharPtr folder(g_path_get_dirname(decisions_file_.c_str()));
  // An existing folder is fine and keeps its mode; 0700 applies to folders made here, leaving them
  // open to the user alone.
  g_mkdir_with_parents(folder.get(), 0700);
  // Unwritable data folder: the answer still holds for this run.
  g_file_set_contents(decisions_file_.c_str(), text.c_str(), static_cast<gssize>(text.size()),
                      nullptr);
}

}  // namespace vorn::gtk
