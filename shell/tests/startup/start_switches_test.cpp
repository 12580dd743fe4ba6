/*
 * Checks that StartSwitches sets a variable on construction and removes it on clear(), but leaves
 * one that already had a value untouched in both steps.
 */
#include "core/startup/start_switches.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vorn {
namespace {

constexpr const char* kOwn = "VORN_TEST_START_SWITCH_OWN";
constexpr const char* kUsers = "VORN_TEST_START_SWITCH_USERS";

std::string value_of(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "(unset)" : value;
}

TEST(StartSwitches, SetForTheStartAndClearedAfterwardsWhileTheUsersOwnValueStays) {
  // A value left over here would count as the user's own, and the switch would not be applied.
  unsetenv(kOwn);
  setenv(kUsers, "chosen by the user", 1);

  StartSwitches switches({{kOwn, "disable"}, {kUsers, "disable"}});
  EXPECT_EQ(value_of(kOwn), "disable");
  EXPECT_EQ(value_of(kUsers), "chosen by the user");

  switches.clear();
  EXPECT_EQ(value_of(kOwn), "(unset)");
  EXPECT_EQ(value_of(kUsers), "chosen by the user");

  unsetenv(kUsers);
}

}  // namespace
}  // namespace vorn
