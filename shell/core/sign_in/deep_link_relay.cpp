/*
 * Turns links into event payloads and passes them synchronously to the caller's emit function,
 * skipping links that yield none.
 */
#include "core/sign_in/deep_link_relay.hpp"

#include "core/bridge/event_name.hpp"
#include "core/url/url.hpp"

namespace vorn {

std::optional<std::string> deep_link_payload(std::string_view link) {
  const auto parsed = url::parse(link);
  if (!parsed) return std::nullopt;
  // A fragment that is present but empty falls through to the query; when both have content, the
  // query is ignored.
  if (const auto& fragment = parsed->fragment(); fragment && !fragment->empty()) return *fragment;
  if (const auto& query = parsed->query(); query && !query->empty()) return *query;
  return std::nullopt;
}

void relay_deep_links(std::span<const std::string> links, const EmitEvent& emit) {
  if (!is_valid_event_name(kOAuthCallbackEvent)) return;
  for (const auto& link : links) {
    if (auto payload = deep_link_payload(link)) emit(kOAuthCallbackEvent, *payload);
  }
}

}  // namespace vorn
