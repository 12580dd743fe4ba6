/*
 * Decides who may be asked for a permission, words the question and keeps the answers to
 * notification requests. Stored answers pass through parse, which drops unusable entries, and come
 * back out through serialise; allowed and remember work on the map in between.
 */
#include "core/permissions/permission_policy.hpp"

#include <nlohmann/json.hpp>

#include "core/url/page_origin.hpp"

namespace vorn {

bool may_ask_for_permission(std::string_view page_url, std::string_view remote_origin) {
  const auto origin = origin_of(page_url);
  // The https test is separate from the equality, so a remote origin on plain http never gets a
  // prompt, even for its own pages.
  return origin && *origin == remote_origin && origin->starts_with("https://");
}

std::string permission_question(PermissionKind kind, std::string_view site_origin) {
  std::string site(site_origin);
  if (const auto separator = site.find("://"); separator != std::string::npos) {
    site.erase(0, separator + 3);
  }
  const char* what = "";
  switch (kind) {
    case PermissionKind::kNotifications:
      what = "show notifications";
      break;
    case PermissionKind::kGeolocation:
      what = "know your location";
      break;
    case PermissionKind::kCamera:
      what = "use your camera";
      break;
    case PermissionKind::kMicrophone:
      what = "use your microphone";
      break;
    case PermissionKind::kCameraAndMicrophone:
      what = "use your camera and microphone";
      break;
  }
  return "Allow " + site + " to " + what + "?";
}

NotificationDecisions NotificationDecisions::parse(std::string_view stored) {
  NotificationDecisions decisions;
  // With exceptions turned off, malformed text gives a discarded value, which is not an object and
  // so ends in an empty set of answers.
  const auto json = nlohmann::json::parse(stored, nullptr, false);
  if (!json.is_object()) return decisions;
  for (const auto& [origin, decision] : json.items()) {
    if (decision.is_boolean() && origin_of(origin) == origin) {
      decisions.decisions_[origin] = decision.get<bool>();
    }
  }
  return decisions;
}

std::string NotificationDecisions::serialise() const {
  return nlohmann::json(decisions_).dump(2) + "\n";
}

std::optional<bool> NotificationDecisions::allowed(const std::string& origin) const {
  const auto found = decisions_.find(origin);
  // No value means the origin has no recorded answer, which callers must keep apart from a
  // recorded false.
  if (found == decisions_.end()) return std::nullopt;
  return found->second;
}

void NotificationDecisions::remember(const std::string& origin, bool allow) {
  decisions_[origin] = allow;
}

}  // namespace vorn
