#include "core/navigation/navigation_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

const std::vector<std::string> kOrigins = {"vorn-app://localhost", "https://remote.example"};
constexpr std::string_view kApp = "vorn-app://localhost";

TEST(NavigationRules, RequestsOfAnyFrame) {
  using V = NavigationVerdict;
  const struct {
    const char* target;
    const char* referrer;
    bool click;
    V verdict;
  } cases[] = {
      {"https://remote.example/page", "", false, V::kAllow},
      {"https://remote.example/page", "https://elsewhere.example/", false, V::kAllow},
      {"vorn-app://localhost/launcher.html", "https://remote.example/", true, V::kAllow},
      {"vorn-app://localhost/launcher.html", "", false, V::kAllow},  // the app's own loads
      {"vorn-app://localhost/launcher.html", "https://elsewhere.example/x", true, V::kRefuse},
      {"vorn-app://localhost/", "http://127.0.0.1:9999/", false, V::kRefuse},
      // a click on a window page opens the browser; other requests wait for their response
      {"https://elsewhere.example/", "https://remote.example/", true, V::kOpenInBrowser},
      {"http://elsewhere.example/", "vorn-app://localhost/login.html", true, V::kOpenInBrowser},
      {"https://elsewhere.example/", "https://remote.example/", false, V::kAllow},
      {"https://elsewhere.example/", "", true, V::kAllow},
      {"https://elsewhere.example/next", "https://elsewhere.example/", true, V::kAllow},
      {"https://remote.example:444/", "https://remote.example/", true, V::kOpenInBrowser},
      {"about:blank", "", false, V::kAllow},
      {"data:text/html,x", "", false, V::kAllow},
      {"file:///etc/passwd", "", true, V::kRefuse},
      {"mailto:a@b.example", "https://remote.example/", true, V::kRefuse},
      {"vorn://oauth/callback?code=x", "https://remote.example/", true, V::kRefuse},
      {"not a url", "", false, V::kRefuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judge_navigation({c.target, c.referrer, c.click}, kOrigins, kApp), c.verdict)
        << c.target << " from " << c.referrer;
  }
}

TEST(NavigationRules, TopFrameDocuments) {
  using V = NavigationVerdict;
  const struct {
    const char* address;
    bool click;
    V verdict;  // of the response about to become the top document
    bool kept;  // once it has become the top document
  } cases[] = {
      {"https://remote.example/a", false, V::kAllow, true},
      {"vorn-app://localhost/error-page", false, V::kAllow, true},
      {"vorn-app://localhost/launcher.html?x#y", false, V::kAllow, true},
      {"https://elsewhere.example/", false, V::kRefuse, false},
      {"https://elsewhere.example/", true, V::kOpenInBrowser, false},
      {"http://remote.example/", false, V::kRefuse, false},  // another scheme is another origin
      {"data:text/html,x", true, V::kRefuse, false},
      {"about:blank", false, V::kRefuse, false},
      {"about:srcdoc", false, V::kRefuse, false},
      {"blob:https://remote.example/0b1c", false, V::kRefuse, false},
      {"", false, V::kRefuse, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judge_top_frame_response(c.address, c.click, kOrigins), c.verdict) << c.address;
    EXPECT_EQ(top_frame_may_keep(c.address, kOrigins), c.kept) << c.address;
  }
}

}  // namespace
}  // namespace vorn
