#include "core/faults/load_failure.hpp"

#include "core/url/loopback_host.hpp"
#include "core/url/url.hpp"

namespace vorn {

std::optional<ErrorReason> error_reason_for(LoadFailure failure, std::string_view address,
                                            bool network_available) {
  if (!network_available) {
    // A server on this computer needs no network.
    const auto parsed = url::parse(address);
    network_available = parsed && is_loopback_host(parsed->hostname());
  }
  switch (failure) {
    case LoadFailure::kCancelled:
      return std::nullopt;
    case LoadFailure::kConnectionRefused:
      return ErrorReason::kConnectionRefused;
    case LoadFailure::kUntrustedCertificate:
      return ErrorReason::kUntrustedCertificate;
    case LoadFailure::kRestrictedPort:
      return ErrorReason::kRestrictedPort;
    case LoadFailure::kHostNotFound:
      return network_available ? ErrorReason::kHostNotFound : ErrorReason::kOffline;
    case LoadFailure::kNetworkUnreachable:
      return network_available ? ErrorReason::kUnreachable : ErrorReason::kOffline;
    case LoadFailure::kTimedOut:
      return network_available ? ErrorReason::kTimedOut : ErrorReason::kOffline;
    case LoadFailure::kOther:
      return network_available ? ErrorReason::kUnreachable : ErrorReason::kOffline;
  }
  return ErrorReason::kUnreachable;
}

bool retries_when_network_returns(ErrorReason reason) {
  switch (reason) {
    case ErrorReason::kOffline:
    case ErrorReason::kConnectionRefused:
    case ErrorReason::kHostNotFound:
    case ErrorReason::kTimedOut:
    case ErrorReason::kServerError:
    case ErrorReason::kUnreachable:
    // A captive portal of a public network intercepts connections with a certificate of its
    // own until the user has signed in to it, which shows as the network changing.
    case ErrorReason::kUntrustedCertificate:
      return true;
    case ErrorReason::kWebProcessCrashed:
    case ErrorReason::kMemoryExceeded:
    case ErrorReason::kPageRefused:
    case ErrorReason::kRestrictedPort:
      return false;
  }
  return false;
}

bool is_server_failure_status(int status) { return status >= 500 && status <= 599; }

}  // namespace vorn
