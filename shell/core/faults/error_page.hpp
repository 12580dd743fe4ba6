#pragma once

#include <string>
#include <string_view>

namespace vorn {

// The page that the window shows in place of a page that could not be shown. It is one page of
// the application origin with fixed, plain texts per reason: nothing of the failed page goes into
// it, except the failed address's host (in its ASCII form, as text) for reasons that name it.
// The backend keeps the failed address itself, so that the page's button (and a reload of the
// window) loads the failed address again, never the error page.
//
// To add a reason:
//   1. add an enumerator to ErrorReason below;
//   2. give it its texts in the table of error_page.cpp (title, heading, message, button, and
//      whether the failed host is shown);
//   3. where the backend detects the failure, call gtk::show_error_page(view, reason, address)
//      (shell/gtk/faults/error_page.hpp). The button then loads `address` again.
enum class ErrorReason {
  kWebProcessCrashed,     // the page's web process ended again and again
  kOffline,               // the computer has no network
  kConnectionRefused,     // nothing answers at the server's port
  kHostNotFound,          // the server's name does not resolve
  kTimedOut,              // the server did not answer in time
  kUntrustedCertificate,  // the server's certificate failed verification; never bypassable
  kServerError,           // the server answered the first load with an HTTP 5xx status
  kUnreachable,           // any other failure to reach the server
  kMemoryExceeded,        // the page's web process passed its memory ceiling again and again
  kPageRefused,           // the top frame was sent where the window shows nothing (a redirect to
                          // another scheme, or a page that kept leaving the two origins)
  kRestrictedPort,        // the server's port is one that web browsers never connect to
};

struct ErrorPageTexts {
  std::string_view title;    // the document's title
  std::string_view heading;  // what happened, in a few words
  std::string_view message;  // what happened and what the user can do
  std::string_view button;   // the button that loads the failed address again
  bool shows_host = false;   // whether the page names the failed address's host
};

const ErrorPageTexts& error_page_texts(ErrorReason reason);

// The error page's document: self-contained (inline style, no script, no other resource). Its
// button navigates to kErrorRetryUrl, which the backend turns into a load of the failed address.
std::string error_page_html(ErrorReason reason, std::string_view failed_address);

// Where the error page is shown, and the address its button goes to.
inline constexpr std::string_view kErrorPageUrl = "vorn-app://localhost/error-page";
inline constexpr std::string_view kErrorRetryUrl = "vorn-app://localhost/error-page/retry";

// True when `address` is the error page's retry address (any query or fragment ignored).
bool is_error_retry_address(std::string_view address);

}  // namespace vorn
