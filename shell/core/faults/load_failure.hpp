#pragma once

#include <optional>
#include <string_view>

#include "core/faults/error_page.hpp"

namespace vorn {

// Why the top frame's load of a web page failed, as the backend reads it from the network
// library's error.
enum class LoadFailure {
  kCancelled,           // stopped, replaced by another load, or dropped by a policy: not a failure
  kConnectionRefused,   // nothing listens at the server's port
  kHostNotFound,        // the name did not resolve
  kNetworkUnreachable,  // no route to the server's network or host
  kTimedOut,
  kUntrustedCertificate,
  kRestrictedPort,  // the web view refuses to connect to the server's port
  kOther,
};

// The error page the window shows for a failed load of `address`, or nothing when the failure
// needs no page. `network_available` is the desktop's word on whether the computer has a
// network: without one, a failure that a missing network explains is shown as being offline,
// unless the server is this computer; a refusal (which came from the server) or a certificate
// error keeps its own page.
std::optional<ErrorReason> error_reason_for(LoadFailure failure, std::string_view address,
                                            bool network_available);

// Whether a page shown for `reason` loads the failed address again by itself when the network
// comes back.
bool retries_when_network_returns(ErrorReason reason);

// Whether an HTTP status of the top frame's response is a server failure that gets the error page
// when the application has not loaded yet in this window. Once it has, the server's own error
// pages are shown as they come.
bool is_server_failure_status(int status);

}  // namespace vorn
