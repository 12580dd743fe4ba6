/*
 * Checks the raw text first, then the parsed scheme and host, and returns the first reason for
 * refusal that applies.
 */
#include "core/browser_address.hpp"

#include <string>

#include "core/loopback_host.hpp"
#include "core/url/url.hpp"

namespace vorn {

namespace {

bool reads_as_parsed(std::string_view address) {
  if (address.empty()) return false;
  // Without the cast, UTF-8 bytes above 0x7F would be negative where char is signed and would
  // count as blank.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  if (blank(address.front()) || blank(address.back())) return false;
  return address.find_first_of("\t\n\r") == std::string_view::npos;
}

}  // namespace

std::optional<std::string_view> browser_address_refusal(std::string_view address) {
  if (!reads_as_parsed(address)) return kInvalidAddressReason;
  const auto parsed = url::parse(address);
  if (!parsed) return kInvalidAddressReason;
  // The scheme comes with its colon, hence "https:" below.
  const std::string scheme = parsed->protocol();
  if (scheme == "https:") return std::nullopt;
  if (scheme == "http:" && is_loopback_host(parsed->hostname())) return std::nullopt;
  return kAddressNotAllowedReason;
}

}  // namespace vorn
