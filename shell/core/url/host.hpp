#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::url {

using Ipv6Address = std::array<std::uint16_t, 8>;

// A URL's host: a domain (ASCII, lower case), an IPv4 or IPv6 address, an opaque host (the host of
// a non-special URL, kept percent-encoded) or the empty host.
class Host {
 public:
  enum class Kind { kDomain, kIpv4, kIpv6, kOpaque, kEmpty };

  static Host domain(std::string ascii_domain);
  static Host ipv4(std::uint32_t address);
  static Host ipv6(const Ipv6Address& address);
  static Host opaque(std::string encoded);
  static Host empty();

  Kind kind() const { return kind_; }
  // The host's serialisation: a domain or opaque host as it is, IPv4 dotted decimal, IPv6 in
  // brackets with its longest run of zero pieces compressed.
  std::string serialize() const;

  friend bool operator==(const Host&, const Host&) = default;

 private:
  Host(Kind kind, std::string name, std::uint32_t ipv4, const Ipv6Address& ipv6)
      : kind_(kind), name_(std::move(name)), ipv4_(ipv4), ipv6_(ipv6) {}

  Kind kind_;
  std::string name_;  // domain or opaque host
  std::uint32_t ipv4_;
  Ipv6Address ipv6_;
};

// The host parser. `input` is UTF-8 text (it may still hold percent-escapes); `is_opaque` is true
// for URLs whose scheme is not special. Returns nullopt on failure.
std::optional<Host> parse_host(std::string_view input, bool is_opaque);

// The IPv4 parser for a host that ends in a number; nullopt on failure.
std::optional<std::uint32_t> parse_ipv4(std::string_view input);
// The IPv6 parser for the text between the brackets; nullopt on failure.
std::optional<Ipv6Address> parse_ipv6(std::string_view input);

std::string serialize_ipv4(std::uint32_t address);
std::string serialize_ipv6(const Ipv6Address& address);

// Domain to ASCII, non-strict: an ASCII domain is lower-cased, anything else goes through UTS #46
// processing (nontransitional, CheckBidi and CheckJoiners on, hyphens and DNS lengths unchecked).
// A non-ASCII domain longer than 64 KiB fails, which keeps the work linear.
// Returns nullopt when the result is empty or processing fails.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace vorn::url
