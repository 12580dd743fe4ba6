/*
 * Checks substitute_defines against one set of defines, covering known, unknown, unclosed and
 * adjacent placeholders.
 */
#include "core/assets/define_substitution.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace vorn {
namespace {

TEST(DefineSubstitution, ReplacesKnownPlaceholdersInOnePass) {
  const Defines defines = {{"URL", "https://a.test"}, {"EMPTY", ""}, {"LOOP", "@URL@"}};
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  // In "@@URL@" the first sign stays as text and the second opens the placeholder. The last row
  // passes lengths because a plain literal would end at its NUL: 1 + 5 + 1 = 7 bytes in, 1 + 14 +
  // 1 = 16 out.
  const Case cases[] = {
      {"go to @URL@ now", "go to https://a.test now"},
      {"@URL@@URL@", "https://a.testhttps://a.test"},
      {"x@EMPTY@y", "xy"},
      {"@LOOP@", "@URL@"},  // a value is not scanned again
      {"@UNKNOWN@ stays", "@UNKNOWN@ stays"},
      {"me@example.com @URL@", "me@example.com https://a.test"},
      {"@@URL@", "@https://a.test"},
      {"@URL", "@URL"},
      {"@URL @URL@", "@URL https://a.test"},
      {"url@URL@", "urlhttps://a.test"},
      {std::string_view("\0@URL@\xff", 7), std::string_view("\0https://a.test\xff", 16)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(substitute_defines(c.text, defines), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace vorn
