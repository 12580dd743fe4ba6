/*
 * Builds the HTML of the page shown in place of a failed one, and recognises the address its
 * button leads to. A reason picks one constant record of texts, and error_page_html() joins these
 * to fixed markup, adding the failed address's host where the record asks for it. The button
 * submits a form to the retry address, which is_error_retry_address() matches. Nothing here keeps
 * state, so the caller must hold on to the failed address for the retry.
 */
#include "core/faults/error_page.hpp"

#include "core/url/url.hpp"

namespace vorn {

namespace {

// The fields are filled by position, and the first four share a type, so swapping two of them
// would still compile. This failure lies in the page's own process, not at a server, so no host is
// named.
const ErrorPageTexts kWebProcessCrashedTexts{
    "Page stopped working",
    "This page stopped working",
    "The page's content process ended unexpectedly several times in a row, so Vorn stopped "
    "loading it again. You can try to load it once more.",
    "Reload",
    false,
};

// Network failures name the host the window tried to reach; Vorn also tries again by itself when
// the network comes back.
const ErrorPageTexts kOfflineTexts{
    "You are offline",
    "You are offline",
    "This computer is not connected to a network, so Vorn cannot reach the server below. Vorn "
    "tries again when the network is back.",
    "Try Again",
    true,
};

// The message points to the server "below", which is there only while shows_host is true, so the
// two must change together.
const ErrorPageTexts kConnectionRefusedTexts{
    "Unable to connect",
    "Unable to connect",
    "The server below refused the connection. It may be down or restarting; try again in a "
    "moment.",
    "Try Again",
    true,
};

const ErrorPageTexts kHostNotFoundTexts{
    "Server not found",
    "Server not found",
    "Vorn could not find the server below. Check your network connection; if other sites "
    "work, the server's name may be wrong or temporarily unknown.",
    "Try Again",
    true,
};

const ErrorPageTexts kTimedOutTexts{
    "The connection timed out",
    "The connection timed out",
    "The server below took too long to answer. It may be busy, or your connection may be "
    "slow; try again in a moment.",
    "Try Again",
    true,
};

const ErrorPageTexts kUntrustedCertificateTexts{
    "Connection not secure",
    "This connection is not secure",
    "The server below presented a certificate that cannot be trusted, so Vorn did not load the "
    "page: someone could be impersonating the server. This cannot be overridden; if the "
    "problem persists, contact the service's provider.",
    "Try Again",
    true,
};

const ErrorPageTexts kServerErrorTexts{
    "Server error",
    "The server had a problem",
    "The server below answered with an error and could not show the application. Try again "
    "in a moment.",
    "Try Again",
    true,
};

// error_page_texts() also falls back to these texts, so they must name no particular cause.
const ErrorPageTexts kUnreachableTexts{
    "Unable to load the page",
    "Unable to load the page",
    "Vorn could not load the page from the server below. Check your network connection and "
    "try again.",
    "Try Again",
    true,
};

const ErrorPageTexts kMemoryExceededTexts{
    "Page used too much memory",
    "This page used too much memory",
    "The page kept using more memory than Vorn allows a page, so Vorn stopped it to keep your "
    "computer responsive and did not load it again. You can try to load it once more.",
    "Reload",
    false,
};

// The window shows only the application's pages and the remote application's: a redirect of the
// top frame elsewhere, or a page that kept sending the window away, ends here. WebKit's own texts
// for such a refusal (which name the wrong cause) never show.
const ErrorPageTexts kPageRefusedTexts{
    "Page not shown",
    "This page cannot be shown here",
    "The application tried to show a page that is not part of it, which Vorn does not allow in "
    "its window. You can load the application again.",
    "Reload",
    false,
};

const ErrorPageTexts kRestrictedPortTexts{
    "Port not allowed",
    "This address cannot be reached",
    "The address below uses a network port that belongs to another kind of service, so Vorn "
    "does not connect to it. The application's address may be wrong.",
    "Try Again",
    true,
};

// Makes text fit for element content and quoted attribute values alike. Replacements are never
// scanned again, so the ampersands they add stay single: a<b&c becomes a&lt;b&amp;c. Bytes of
// multi-byte UTF-8 characters match no case and pass unchanged.
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Goes into the style element unescaped, so it must not contain a closing style tag.
constexpr std::string_view kStyle =
    "body{font-family:sans-serif;background:#f6f7f9;color:#222;margin:0;display:flex;"
    "align-items:center;justify-content:center;min-height:100vh}"
    "main{max-width:520px;padding:32px;background:#fff;border-radius:12px;"
    "box-shadow:0 4px 6px rgba(0,0,0,.1);text-align:center}"
    "h1{font-size:1.4rem;margin:0 0 12px}p{color:#555;line-height:1.5}"
    ".host{font-family:monospace;color:#333}"
    "button{margin-top:12px;padding:10px 28px;font-size:1rem;border:0;border-radius:6px;"
    "background:#4f46e5;color:#fff;cursor:pointer}";

}  // namespace

// The reference is to a constant that lives as long as the program. The switch has no default
// case, so a compiler that warns about unhandled enumerators can point out a new reason without
// texts.
const ErrorPageTexts& error_page_texts(ErrorReason reason) {
  switch (reason) {
    case ErrorReason::kWebProcessCrashed:
      return kWebProcessCrashedTexts;
    case ErrorReason::kOffline:
      return kOfflineTexts;
    case ErrorReason::kConnectionRefused:
      return kConnectionRefusedTexts;
    case ErrorReason::kHostNotFound:
      return kHostNotFoundTexts;
    case ErrorReason::kTimedOut:
      return kTimedOutTexts;
    case ErrorReason::kUntrustedCertificate:
      return kUntrustedCertificateTexts;
    case ErrorReason::kServerError:
      return kServerErrorTexts;
    case ErrorReason::kUnreachable:
      return kUnreachableTexts;
    case ErrorReason::kMemoryExceeded:
      return kMemoryExceededTexts;
    case ErrorReason::kPageRefused:
      return kPageRefusedTexts;
    case ErrorReason::kRestrictedPort:
      return kRestrictedPortTexts;
  }
  // Reached only with a value that is no enumerator, such as a cast integer.
  return kUnreachableTexts;
}

std::string error_page_html(ErrorReason reason, std::string_view failed_address) {
  const ErrorPageTexts& texts = error_page_texts(reason);
  std::string host;
  if (texts.shows_host) {
    // An address that does not parse leaves the host empty, and the page then goes without the
    // host line.
    if (const auto parsed = url::parse(failed_address)) host = parsed->host();
  }
  std::string html =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"UTF-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">"
      "<title>";
  html += escape_html(texts.title);
  html += "</title><style>";
  html += kStyle;
  html += "</style></head><body><main><h1>";
  html += escape_html(texts.heading);
  html += "</h1><p>";
  html += escape_html(texts.message);
  html += "</p>";
  if (!host.empty()) {
    html += "<p class=\"host\">";
    html += escape_html(host);
    html += "</p>";
  }
  // A form lets the button navigate without any script. It has no named field, so submitting it
  // adds just an empty query: the retry address followed by a question mark.
  html += "<form method=\"get\" action=\"";
  html += escape_html(kErrorRetryUrl);
  html += "\"><button id=\"error-page-action\" type=\"submit\" autofocus>";
  html += escape_html(texts.button);
  html += "</button></form></main></body></html>";
  return html;
}

bool is_error_retry_address(std::string_view address) {
  const auto parsed = url::parse(address);
  if (!parsed) return false;
  return parsed->protocol() + "//" + parsed->host() + parsed->pathname() == kErrorRetryUrl;
}

}  // namespace vorn
