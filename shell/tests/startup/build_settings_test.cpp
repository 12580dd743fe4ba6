/*
 * Pins the built-in settings: the product's identity, its single window and the entries that
 * facilities look up by name. It also checks that the version parser takes three plain numbers and
 * throws on anything looser.
 */
#include "core/startup/build_settings.hpp"

#include <gtest/gtest.h>

#include "core/startup/app_context.hpp"

namespace vorn {
namespace {

TEST(BuildSettings, DescribeTheOneMainWindow) {
  const BuildSettings settings = make_build_settings();
  EXPECT_EQ(settings.product_name, "Vorn");
  EXPECT_EQ(settings.version, "2.0.0");
  EXPECT_EQ(settings.identifier, "com.vorn.app");
  // An assertion that ends the test here keeps front() from being called on an empty list, which
  // is undefined.
  ASSERT_EQ(settings.windows.size(), 1u);
  const WindowSettings& main = settings.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Vorn");
  EXPECT_EQ(main.start_page, "index.html");
  EXPECT_EQ(main.inner_size.width, 1200);
  EXPECT_EQ(main.inner_size.height, 800);
  // The size is optional and is dereferenced below, so its absence has to stop the test.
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
  // The whole object is compared, so an extra key beside open would fail as well.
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
  // Too few or too many parts, a leading zero, a sign and a leading space are each rejected; the
  // text is not trimmed or padded with zeros.
  for (const char* bad :
       {"", "2", "2.0", "2.0.", "a.b.c", "2.0.0.0", "02.0.0", "2.-1.0", " 2.0.0"}) {
    EXPECT_THROW(parse_semantic_version(bad), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace vorn
