#include "core/faults/error_page.hpp"

#include <gtest/gtest.h>

#include "core/faults/load_failure.hpp"
#include "core/faults/reload_budget.hpp"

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

TEST(ErrorPage, NamesOnlyTheHostOfAnUnreachableServer) {
  // A network error page says which server failed, in its ASCII form and as text, and nothing
  // else of the address: not its path, query, fragment or credentials.
  const struct {
    const char* address;
    const char* host;
  } cases[] = {
      {"https://app.example.com/signed-in?token=secret#frag", "app.example.com"},
      {"https://user:pass@app.example.com:8443/x", "app.example.com:8443"},
      {"https://b\xC3\xBC"
       "cher.example/",
       "xn--bcher-kva.example"},
      {"https://[::1]:8443/", "[::1]:8443"},
  };
  for (const auto& c : cases) {
    const std::string html = error_page_html(ErrorReason::kConnectionRefused, c.address);
    EXPECT_NE(html.find(std::string("<p class=\"host\">") + c.host + "</p>"), std::string::npos)
        << c.address;
    for (const char* secret : {"secret", "frag", "signed-in", "pass"}) {
      EXPECT_EQ(html.find(secret), std::string::npos) << c.address << " leaks " << secret;
    }
  }
  EXPECT_EQ(error_page_html(ErrorReason::kConnectionRefused, "not a url").find("class=\"host\">"),
            std::string::npos);
}

TEST(LoadFailure, PicksTheErrorPageOfAFailedLoad) {
  using R = ErrorReason;
  const struct {
    LoadFailure failure;
    std::optional<R> online;   // the network is up
    std::optional<R> offline;  // the desktop reports no network
  } cases[] = {
      {LoadFailure::kCancelled, std::nullopt, std::nullopt},
      {LoadFailure::kConnectionRefused, R::kConnectionRefused, R::kConnectionRefused},
      {LoadFailure::kHostNotFound, R::kHostNotFound, R::kOffline},
      {LoadFailure::kNetworkUnreachable, R::kUnreachable, R::kOffline},
      {LoadFailure::kTimedOut, R::kTimedOut, R::kOffline},
      {LoadFailure::kUntrustedCertificate, R::kUntrustedCertificate, R::kUntrustedCertificate},
      {LoadFailure::kRestrictedPort, R::kRestrictedPort, R::kRestrictedPort},
      {LoadFailure::kOther, R::kUnreachable, R::kOffline},
  };
  const char* remote = "https://app.example.com/";
  for (const auto& c : cases) {
    EXPECT_EQ(error_reason_for(c.failure, remote, true), c.online) << static_cast<int>(c.failure);
    EXPECT_EQ(error_reason_for(c.failure, remote, false), c.offline) << static_cast<int>(c.failure);
  }
}

TEST(LoadFailure, NeverCallsAServerOnThisComputerOffline) {
  const struct {
    const char* address;
    ErrorReason offline;
  } cases[] = {
      {"https://127.0.0.1:8443/", ErrorReason::kTimedOut},
      {"https://127.1.2.3/", ErrorReason::kTimedOut},
      {"http://localhost:9000/", ErrorReason::kTimedOut},
      {"https://[::1]/", ErrorReason::kTimedOut},
      {"https://127.0.0.1.example.com/", ErrorReason::kOffline},
      {"https://128.0.0.1/", ErrorReason::kOffline},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_reason_for(LoadFailure::kTimedOut, c.address, false), c.offline) << c.address;
  }
}

TEST(LoadFailure, RetriesNetworkFailuresWhenTheNetworkReturns) {
  EXPECT_TRUE(retries_when_network_returns(ErrorReason::kOffline));
  EXPECT_TRUE(retries_when_network_returns(ErrorReason::kHostNotFound));
  EXPECT_TRUE(retries_when_network_returns(ErrorReason::kServerError));
  // A crashing page has nothing to do with the network.
  EXPECT_FALSE(retries_when_network_returns(ErrorReason::kWebProcessCrashed));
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
