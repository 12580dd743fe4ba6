#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/url/host.hpp"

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
std::optional<std::uint16_t> DefaultPort(std::string_view scheme);
bool IsSpecialScheme(std::string_view scheme);

}  // namespace vorn::url
