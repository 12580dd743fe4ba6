#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// What a page may ask the user for. Everything else a page can request is denied unasked.
enum class PermissionKind {
  kNotifications,
  kGeolocation,
  kCamera,
  kMicrophone,
  kCameraAndMicrophone
};

// Whether a request from the page at `page_url` is put to the user: only the remote web
// application's own pages may ask; any other page (another site, the application's embedded
// pages) is denied without a prompt.
bool may_ask_for_permission(std::string_view page_url, std::string_view remote_origin);

// The prompt's question, naming the site by its host (and port, when it has one).
std::string permission_question(PermissionKind kind, std::string_view site_origin);

// The user's answers to notification requests, per origin, as kept in the data folder between
// runs. The stored form is a JSON object from origin to true (allowed) or false (denied);
// anything unreadable counts as no answer at all.
class NotificationDecisions {
 public:
  static NotificationDecisions parse(std::string_view stored);
  std::string serialise() const;

  std::optional<bool> allowed(const std::string& origin) const;
  void remember(const std::string& origin, bool allow);
  const std::map<std::string, bool>& all() const { return decisions_; }

 private:
  std::map<std::string, bool> decisions_;
};

}  // namespace vorn
