#include "core/build_settings.hpp"

#include <gtest/gtest.h>

#include "core/app_context.hpp"
#include "core/call_origin_check.hpp"
#include "core/page_origin.hpp"

namespace vorn {
namespace {

TEST(BuildSettings, DescribeTheOneMainWindow) {
  const BuildSettings settings = make_build_settings();
  EXPECT_EQ(settings.product_name, "Vorn");
  // The get_app_version cases of the command dispatcher tests expect this same text, so a new
  // version has to be entered there too.
  EXPECT_EQ(settings.version, "2.0.0");
  EXPECT_EQ(settings.identifier, "com.vorn.app");
  // front() below needs at least one window, so the test stops here if there is none.
  ASSERT_EQ(settings.windows.size(), 1u);
  const WindowSettings& main = settings.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Vorn");
  EXPECT_EQ(main.start_page, "index.html");
  EXPECT_EQ(main.inner_size.width, 1200);
  EXPECT_EQ(main.inner_size.height, 800);
  ASSERT_TRUE(main.min_inner_size);
  EXPECT_EQ(main.min_inner_size->width, 800);
  EXPECT_EQ(main.min_inner_size->height, 600);
  EXPECT_FALSE(main.max_inner_size);
  EXPECT_FALSE(settings.local_file_protocol);
  EXPECT_FALSE(settings.content_security_policy);
}

TEST(BuildSettings, FacilitiesFindOnlyTheirOwnEntry) {
  const BuildSettings settings = make_build_settings();
  const auto* shell = facility_settings(settings, "shell");
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(*shell, nlohmann::json({{"open", true}}));
  ASSERT_NE(facility_settings(settings, "deepLink"), nullptr);
  EXPECT_EQ((*facility_settings(settings, "deepLink"))["mobile"]["scheme"], "vorn");
  // No facility is called deep-link delivery by that name, and names are matched exactly.
  EXPECT_EQ(facility_settings(settings, "deep-link"), nullptr);
  EXPECT_EQ(facility_settings(settings, "Shell"), nullptr);
}

TEST(BuildSettings, ParsesSemanticVersions) {
  const auto version = parse_semantic_version("2.0.0");
  EXPECT_EQ(version.major, 2u);
  EXPECT_EQ(version.minor, 0u);
  EXPECT_EQ(version.patch, 0u);
  // Exactly three numbers separated by dots are accepted. A leading zero is refused, as in
  // "02.0.0", while a lone zero is fine, as in "2.0.0".
  for (const char* bad :
       {"", "2", "2.0", "2.0.", "a.b.c", "2.0.0.0", "02.0.0", "2.-1.0", " 2.0.0"}) {
    EXPECT_THROW(parse_semantic_version(bad), std::invalid_argument) << bad;
  }
}

TEST(PageOrigin, OnlyTheViewsOwnAllowedOriginPasses) {
  const std::vector<std::string> allowed = {"vorn-app://localhost", "https://127.0.0.1:47443"};
  const struct {
    const char* view;
    const char* reported;
    bool allowed;
  } cases[] = {
      {"vorn-app://localhost/login.html", "vorn-app://localhost", true},
      {"vorn-app://localhost/", "vorn-app://localhost", true},
      {"https://127.0.0.1:47443/other?x#y", "https://127.0.0.1:47443", true},
      {"https://127.0.0.1:47444/", "https://127.0.0.1:47444", false},
      {"http://127.0.0.1:47443/", "http://127.0.0.1:47443", false},
      {"https://evil.test/", "https://127.0.0.1:47443", false},
      {"https://127.0.0.1:47443/", "vorn-app://localhost", false},
      {"vorn-app://other/", "vorn-app://other", false},
      {"about:blank", "vorn-app://localhost", false},
      {"", "vorn-app://localhost", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CallOriginCheck(allowed).allowed(c.view, c.reported), c.allowed)
        << c.view << " / " << c.reported;
  }
  // One check, which keeps the last view address's origin, gives the same answers, also when the
  // view's address changes from one message to the next, and when it comes back.
  CallOriginCheck check(allowed);
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& c : cases) {
      EXPECT_EQ(check.allowed(c.view, c.reported), c.allowed) << c.view << " / " << c.reported;
      EXPECT_EQ(check.allowed(c.view, c.reported), c.allowed) << c.view << " / " << c.reported;
    }
  }
  EXPECT_EQ(origin_of("https://example.test:443/a"), "https://example.test");
}

}  // namespace
}  // namespace vorn
