/*
 * Lets a download go on only after a check of its page, its address and the user's click, then has
 * the chooser pick the file. A started download is judged first; one that passes gets a
 * "decide-destination" handler, which passes the question to the chooser, and the answer sets the
 * destination or cancels. One DownloadPolicy, owned by the context's signal connection, serves
 * both handlers. The click must already be remembered in the view's state when the download
 * starts, which is the work of the navigation policy.
 */
#include "gtk/navigation/download_policy.hpp"

#include "core/url/page_origin.hpp"
#include "gtk/navigation/user_clicks.hpp"

namespace vorn::gtk {

namespace {

struct DownloadPolicy {
  std::string remote_origin;
  SaveLocationChooser choose;
};

// A null address is read as empty text. Whatever origin_of finds no origin in fails here, whatever
// `remote_origin` holds.
bool from_remote_origin(const char* address, const std::string& remote_origin) {
  const auto origin = origin_of(address != nullptr ? address : "");
  return origin && *origin == remote_origin;
}

// Both ends count: the page that the view shows and the address being downloaded must be of the
// remote origin. A click there on a link to a file of another origin is therefore refused. The
// address must also equal a remembered click character by character.
bool user_asked_for(WebKitDownload* download, const DownloadPolicy& policy) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  // A download that no view started has neither a page nor clicks to judge it by.
  if (view == nullptr) return false;
  const char* address = webkit_uri_request_get_uri(webkit_download_get_request(download));
  return from_remote_origin(webkit_web_view_get_uri(view), policy.remote_origin) &&
         from_remote_origin(address, policy.remote_origin) && address != nullptr &&
         was_user_click(view, address);
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested_name,
                               gpointer data) {
  const auto& policy = *static_cast<const DownloadPolicy*>(data);
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* top = view != nullptr ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  // For a view that is in no window, GTK returns the topmost widget, which need not be a window;
  // the chooser then gets a null parent.
  GtkWindow* window = top != nullptr && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  // The answer may come long after this handler has returned, so the download is kept alive until
  // then. The callback gives the reference back, so a chooser has to call `done` exactly once:
  // without a call the download leaks, and a second call would release a reference that is not
  // held.
  g_object_ref(download);
  policy.choose(window, suggested_name != nullptr ? suggested_name : "download",
                [download](std::optional<std::string> path) {
                  if (path) {
                    // WebKit is given a file URI here. A path that cannot become one, such as a
                    // relative path, yields null and ends the download like a declined dialog.
                    GCharPtr uri(g_filename_to_uri(path->c_str(), nullptr, nullptr));
                    if (uri) {
                      webkit_download_set_destination(download, uri.get());
                    } else {
                      webkit_download_cancel(download);
                    }
                  } else {
                    webkit_download_cancel(download);
                  }
                  g_object_unref(download);
                });
  return TRUE;  // the destination is set when the user has answered
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  const auto& policy = *static_cast<const DownloadPolicy*>(data);
  if (!user_asked_for(download, policy)) {
    // Cancelled before a destination handler is connected, so the user sees no dialog for it.
    webkit_download_cancel(download);
    return;
  }
  webkit_download_set_allow_overwrite(download, TRUE);  // the dialog has asked about overwriting
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
}

}  // namespace

// The closure's destroy notify deletes the policy when the handler is disconnected or the context
// goes. A second call adds a second handler with its own policy; it does not replace the first.
void install_download_policy(WebKitWebContext* context, std::string remote_origin,
                             SaveLocationChooser choose) {
  g_signal_connect_data(
      context, "download-started", G_CALLBACK(on_download_started),
      new DownloadPolicy{std::move(remote_origin), std::move(choose)},
      [](gpointer p, GClosure*) { delete static_cast<DownloadPolicy*>(p); },
      static_cast<GConnectFlags>(0));
}

SaveLocationChooser native_save_dialog() {
  return [](GtkWindow* window, const std::string& suggested_name,
            std::function<void(std::optional<std::string>)> done) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        "Save File", window, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), suggested_name.c_str());
    const gchar* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    // GLib returns null when the desktop has no download folder set; the dialog then starts where
    // GTK chooses.
    if (downloads != nullptr) {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), downloads);
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // The dialog answers after this lambda has returned, so `done` moves to the heap; the response
    // handler deletes it after its one call.
    auto* pending = new std::function<void(std::optional<std::string>)>(std::move(done));
    g_signal_connect(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
          auto* answer = static_cast<std::function<void(std::optional<std::string>)>*>(data);
          std::optional<std::string> path;
          // Cancelling and closing the dialog both leave `path` empty, which the caller reads as
          // declined. So does an accepted file that has no local path.
          if (response == GTK_RESPONSE_ACCEPT) {
            GCharPtr file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
            if (file) path = file.get();
          }
          (*answer)(std::move(path));
          delete answer;
          // Drops the reference from gtk_file_chooser_native_new, which has kept the dialog alive
          // while it was showing.
          g_object_unref(dialog);
        }),
        pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  };
}

SaveLocationChooser save_into_folder(std::string folder) {
  return [folder = std::move(folder)](GtkWindow*, const std::string& suggested_name,
                                      const std::function<void(std::optional<std::string>)>& done) {
    // Folder parts of the suggested name are dropped: "a/b/report.pdf" is saved as "report.pdf" in
    // `folder`. `done` runs before the chooser returns, unlike with the native dialog.
    GCharPtr name(g_path_get_basename(suggested_name.c_str()));
    GCharPtr path(g_build_filename(folder.c_str(), name.get(), nullptr));
    done(std::string(path.get()));
  };
}

}  // namespace vorn::gtk
