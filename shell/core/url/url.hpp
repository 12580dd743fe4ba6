#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/url/host.hpp"

// The functions of url/ and the URL Standard's algorithms they implement:
//
//   parse (url_parser.cpp)        basic URL parser; its class UrlParser has one method per
//                                 state, named after it: scheme_start_state is "scheme start
//                                 state", relative_slash_state "relative slash state", ...,
//                                 fragment_state "fragment state"; shorten_path "shorten a
//                                 URL's path"
//   Url::href, Url::origin        URL serializer, origin (the URL API's getters beside them)
//   default_port                  default port
//   is_special_scheme             special scheme
//   parse_host                    host parser (opaque-host parser when is_opaque)
//   parse_ipv4, parse_ipv6        IPv4 parser, IPv6 parser
//   serialize_ipv4, serialize_ipv6 IPv4 serializer, IPv6 serializer
//   Host::serialize               host serializer
//   domain_to_ascii               domain to ASCII (beStrict false)
//   in_encode_set                 the percent-encode sets (EncodeSet)
//   append_percent_encoded        UTF-8 percent-encode a string or a code point
//   percent_decode                percent-decode
//   decode_utf8                   the Encoding Standard's UTF-8 decoder (U+FFFD for each
//                                 ill-formed sequence), under "UTF-8 decode without BOM"

namespace vorn::url {

// A parsed URL record, as the URL Standard's basic URL parser produces it. The string getters
// (`href`, `protocol`, `search`, `hash`, ...) answer like the URL API's attributes; `query()` and
// `fragment()` give the raw components and tell null from empty.
class Url {
 public:
  // The URL serialiser's output.
  std::string href() const;
  std::string protocol() const;  // scheme followed by ":"
  std::string username() const { return username_; }
  std::string password() const { return password_; }
  std::string host() const;      // hostname, with ":port" when there is a port
  std::string hostname() const;  // serialised host, "" when null
  std::string port() const;      // decimal port, "" when null or the scheme's default
  std::string pathname() const;
  std::string search() const;  // "?query", "" when the query is null or empty
  std::string hash() const;    // "#fragment", "" when the fragment is null or empty
  // The serialised origin: "scheme://host[:port]" for ftp, http, https, ws and wss (and for a
  // blob: URL wrapping one of http, https), "null" for every other URL.
  std::string origin() const;

  const std::string& scheme() const { return scheme_; }
  const std::optional<Host>& host_record() const { return host_; }
  std::optional<std::uint16_t> port_number() const { return port_; }
  // A URL such as "mailto:x" or "vorn:opaque" has one opaque path string instead of segments.
  bool has_opaque_path() const { return std::holds_alternative<std::string>(path_); }
  // ftp, file, http, https, ws and wss.
  bool is_special() const;

  // Raw query without "?", nullopt when null.
  const std::optional<std::string>& query() const { return query_; }
  // Raw fragment without "#", nullopt when null.
  const std::optional<std::string>& fragment() const { return fragment_; }

  friend bool operator==(const Url&, const Url&) = default;

 private:
  friend class UrlParser;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<Host> host_;
  std::optional<std::uint16_t> port_;
  std::variant<std::vector<std::string>, std::string> path_;  // segments, or an opaque path
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Parses `input` (UTF-8; ill-formed sequences are read as U+FFFD) into a URL record, resolving it
// against `base` when one is given. Returns nullopt where the standard's parser returns failure.
// Runs in time linear in the input and without recursion.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// The default port of a special scheme, or nullopt (also for "file" and non-special schemes).
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

}  // namespace vorn::url
