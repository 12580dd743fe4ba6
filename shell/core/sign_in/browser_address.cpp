/*
 * Screens an address twice, first as raw text and then as a parsed URL, because parsing can hide
 * characters that the raw text held. A refusal carries a reason and an empty href.
 */
#include "core/sign_in/browser_address.hpp"

#include <algorithm>
#include <string>

#include "core/url/loopback_host.hpp"
#include "core/url/url.hpp"

namespace vorn {

namespace {

bool is_control(char c) {
  // Where char is signed, bytes from 0x80 up would be negative and wrongly count as control
  // characters without this cast.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

bool reads_as_parsed(std::string_view address) {
  // Emptiness is tested first because front() and back() are undefined on an empty view.
  if (address.empty() || address.front() == ' ' || address.back() == ' ') return false;
  return std::none_of(address.begin(), address.end(), is_control);
}

BrowserLaunch refused(std::string_view reason) { return BrowserLaunch{{}, reason}; }

}  // namespace

BrowserLaunch browser_launch(std::string_view address) {
  if (!reads_as_parsed(address)) return refused(kInvalidAddressReason);
  const auto parsed = url::parse(address);
  if (!parsed) return refused(kInvalidAddressReason);
  const std::string scheme = parsed->protocol();
  if (scheme == "https:" || (scheme == "http:" && is_loopback_host(parsed->hostname()))) {
    return BrowserLaunch{parsed->href(), std::nullopt};
  }
  return refused(kAddressNotAllowedReason);
}

}  // namespace vorn
