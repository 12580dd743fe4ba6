#include "core/error_page.hpp"

#include <gtest/gtest.h>

#include "core/reload_budget.hpp"

namespace vorn {
namespace {

TEST(ErrorPage, CarriesNothingOfTheFailedPage) {
  // The failed address is chosen by whoever served the page; none of it may reach the page
  // unless the reason names the host, and then only as text.
  const std::string address = "https://evil.example/<script>alert(1)</script>?q=\"'&x#</p>";
  const std::string html = error_page_html(ErrorReason::kWebProcessCrashed, address);
  EXPECT_EQ(html.find("evil"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find(std::string(error_page_texts(ErrorReason::kWebProcessCrashed).heading)),
            std::string::npos);
  EXPECT_NE(html.find("action=\"vorn-app://localhost/error-page/retry\""), std::string::npos);
  EXPECT_NE(html.find(">Reload</button>"), std::string::npos);
}

TEST(ErrorPage, RecognisesItsRetryAddress) {
  const struct {
    const char* address;
    bool retry;
  } cases[] = {
      {"vorn-app://localhost/error-page/retry", true},
      {"vorn-app://localhost/error-page/retry?", true},
      {"vorn-app://localhost/error-page/retry#x", true},
      {"vorn-app://localhost/error-page", false},
      {"vorn-app://localhost/error-page/retry/", false},
      {"vorn-app://elsewhere/error-page/retry", false},
      {"https://localhost/error-page/retry", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_error_retry_address(c.address), c.retry) << c.address;
}

TEST(ReloadBudget, AllowsAFewReloadsPerWindow) {
  using std::chrono::seconds;
  ReloadBudget budget(3, seconds(60));
  const ReloadBudget::Clock::time_point start{};
  const struct {
    seconds at;
    bool allowed;
  } steps[] = {
      {seconds(0), true},   {seconds(1), true},  {seconds(2), true},
      {seconds(3), false},  // a fourth crash within the minute: the error page
      {seconds(59), false}, {seconds(60), true},  // the first reload has left the window
      {seconds(61), true},  {seconds(62), true}, {seconds(63), false},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(budget.take(start + step.at), step.allowed) << step.at.count();
  }
}

}  // namespace
}  // namespace vorn
