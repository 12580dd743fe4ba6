/*
 * Answers questions about a parsed Url by putting its stored components back together, and holds
 * the table of special schemes with their default ports. Components are written as stored, without
 * further encoding, so they must already be encoded when they are set. href is the full form, and
 * the other getters return parts of it with their own rules for null and empty values.
 */
#include "core/url/url.hpp"

namespace vorn::url {

namespace {

struct SpecialScheme {
  std::string_view name;
  // Empty for "file", which is special but has no default port.
  std::optional<std::uint16_t> default_port;
};

constexpr SpecialScheme kSpecialSchemes[] = {
    {"ftp", 21}, {"file", std::nullopt}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443},
};

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  for (const SpecialScheme& special : kSpecialSchemes) {
    if (special.name == scheme) return true;
  }
  return false;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  for (const SpecialScheme& special : kSpecialSchemes) {
    if (special.name == scheme) return special.default_port;
  }
  return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme_); }

std::string Url::href() const {
  std::string out = scheme_ + ":";
  if (host_) {
    out += "//";
    // A password without a user name still needs the "@": ":secret@".
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out += "@";
    }
    out += host_->serialize();
    if (port_) out += ":" + std::to_string(*port_);
  } else if (const auto* segments = std::get_if<std::vector<std::string>>(&path_);
             segments != nullptr && segments->size() > 1 && segments->front().empty()) {
    // Without the "/." a path starting with an empty segment would read back as a host.
    out += "/.";
  }
  out += pathname();
  // A query that is empty but not null keeps its "?" here, while search() gives "" for both.
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

std::string Url::protocol() const { return scheme_ + ":"; }

std::string Url::host() const {
  if (!host_) return "";
  if (!port_) return host_->serialize();
  return host_->serialize() + ":" + std::to_string(*port_);
}

std::string Url::hostname() const { return host_ ? host_->serialize() : ""; }

std::string Url::port() const { return port_ ? std::to_string(*port_) : ""; }

std::string Url::pathname() const {
  // An opaque path gets no leading slash: "mailto:x" gives "x".
  if (const auto* opaque = std::get_if<std::string>(&path_)) return *opaque;
  std::string out;
  for (const std::string& segment : std::get<std::vector<std::string>>(path_)) {
    out += "/";
    out += segment;
  }
  return out;
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    const std::optional<Url> inner = parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (!is_special() || scheme_ == "file") return "null";
  return protocol() + "//" + host();
}

std::string Url::search() const {
  if (!query_ || query_->empty()) return "";
  return "?" + *query_;
}

std::string Url::hash() const {
  if (!fragment_ || fragment_->empty()) return "";
  return "#" + *fragment_;
}

}  // namespace vorn::url
