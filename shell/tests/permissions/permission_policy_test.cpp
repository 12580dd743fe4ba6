#include "core/permissions/permission_policy.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

constexpr const char* kRemote = "https://app.example.com";

TEST(PermissionPolicy, OnlyTheRemoteApplicationsPagesMayAsk) {
  const std::pair<const char*, bool> cases[] = {
      {"https://app.example.com/", true},
      {"https://app.example.com/deep/page?x=1#y", true},
      {"https://APP.example.com:443/", true},  // the same origin, written otherwise
      {"https://app.example.com:8443/", false},
      {"http://app.example.com/", false},
      {"https://app.example.com.evil.test/", false},
      {"https://evil.test/?https://app.example.com/", false},
      {"vorn-app://localhost/login.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [page, asks] : cases) {
    EXPECT_EQ(may_ask_for_permission(page, kRemote), asks) << page;
  }
  EXPECT_FALSE(may_ask_for_permission("http://127.0.0.1:8080/", "http://127.0.0.1:8080"))
      << "only a secure remote origin asks";
}

TEST(PermissionPolicy, QuestionsNameTheSiteAndThePermission) {
  EXPECT_EQ(permission_question(PermissionKind::kNotifications, "https://127.0.0.1:47443"),
            "Allow 127.0.0.1:47443 to show notifications?");
  EXPECT_EQ(permission_question(PermissionKind::kGeolocation, kRemote),
            "Allow app.example.com to know your location?");
  EXPECT_EQ(permission_question(PermissionKind::kCameraAndMicrophone, kRemote),
            "Allow app.example.com to use your camera and microphone?");
}

TEST(NotificationDecisions, KeptAcrossRunsAndUnreadableEntriesIgnored) {
  NotificationDecisions decisions = NotificationDecisions::parse("");
  EXPECT_EQ(decisions.allowed(kRemote), std::nullopt);
  decisions.remember(kRemote, true);
  decisions.remember("https://other.test", false);
  decisions.remember(kRemote, false);  // the last answer holds

  const auto reread = NotificationDecisions::parse(decisions.serialise());
  EXPECT_EQ(reread.allowed(kRemote), false);
  EXPECT_EQ(reread.allowed("https://other.test"), false);

  const char* damaged[] = {"{", "[]", "null", "\"text\""};
  for (const char* stored : damaged) {
    EXPECT_TRUE(NotificationDecisions::parse(stored).all().empty()) << stored;
  }
  const auto mixed = NotificationDecisions::parse(
      R"({"https://a.test": true, "https://b.test": "yes", "not an origin": true,
          "https://c.test/path": false})");
  EXPECT_EQ(mixed.all(), (std::map<std::string, bool>{{"https://a.test", true}}));
}

}  // namespace
}  // namespace vorn
