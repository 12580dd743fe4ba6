/*
 * Checks that AssetTable finds an entry only by its exact key and that its constructor throws
 * unless the keys are in strictly ascending bytewise order.
 */
#include "core/assets/asset_table.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace vorn {
namespace {

// Each entry gets an array of its own, so the address of the bytes identifies the entry that was
// found.
constexpr std::array<std::uint8_t, 1> kA = {'a'};
constexpr std::array<std::uint8_t, 1> kB = {'b'};
constexpr std::array<std::uint8_t, 1> kC = {'c'};
constexpr std::array<std::uint8_t, 1> kD = {'d'};

// Sorted bytewise: upper case before lower case, bytes above 0x7f last.
constexpr std::array<EmbeddedAsset, 4> kEntries = {{
    {"/Z.js", kA, 1},
    {"/index.html", kB, 1},
    {"/index.html.bak", kC, 1},
    {"/\xC3\xA9t\xC3\xA9.html", kD, 1},
}};

TEST(AssetTable, FindsExactKeysOnly) {
  const AssetTable table(kEntries);
  struct Case {
    std::string_view key;
    const std::uint8_t* expected;  // nullptr: not found
  };
  // Near misses differ in case, length or slashes. The key with a NUL has length 12, one more than
  // "/index.html", so a comparison that stops at the NUL would wrongly match.
  const Case cases[] = {
      {"/Z.js", kA.data()},
      {"/index.html", kB.data()},
      {"/index.html.bak", kC.data()},
      {"/\xC3\xA9t\xC3\xA9.html", kD.data()},
      {"/Index.html", nullptr},
      {"/index.htm", nullptr},
      {"index.html", nullptr},
      {"/index.html/", nullptr},
      {std::string_view("/index.html\0", 12), nullptr},
      {"", nullptr},
      {"/z.js", nullptr},
  };
  for (const Case& c : cases) {
    const EmbeddedAsset* found = table.find(c.key);
    if (c.expected == nullptr) {
      EXPECT_EQ(found, nullptr) << c.key;
    } else {
      // ASSERT ends the test here, before a null result would be dereferenced below.
      ASSERT_NE(found, nullptr) << c.key;
      // Compares addresses, not contents: the table hands out the caller's bytes without copying
      // them.
      EXPECT_EQ(found->brotli.data(), c.expected) << c.key;
    }
  }
}

TEST(AssetTable, EmptyTableFindsNothing) {
  const AssetTable table({});
  EXPECT_EQ(table.find("/index.html"), nullptr);
  EXPECT_TRUE(table.entries().empty());
}

TEST(AssetTable, RefusesEntriesOutOfOrderOrTwice) {
  const std::array<EmbeddedAsset, 2> unsorted = {{{"/b", kA, 1}, {"/a", kB, 1}}};
  // Equal neighbours are refused too, so a key can never stand for two different assets.
  const std::array<EmbeddedAsset, 2> duplicate = {{{"/a", kA, 1}, {"/a", kB, 1}}};
  // Signed-char order would put the accented key first.
  const std::array<EmbeddedAsset, 2> signed_order = {{{"/\xC3\xA9", kA, 1}, {"/a", kB, 1}}};
  EXPECT_THROW(AssetTable{unsorted}, std::invalid_argument);
  EXPECT_THROW(AssetTable{duplicate}, std::invalid_argument);
  // As unsigned bytes, 0xC3 is 195 and sorts after "a" at 97; as a signed char it would be -61 and
  // seem to be in order.
  EXPECT_THROW(AssetTable{signed_order}, std::invalid_argument);
}

}  // namespace
}  // namespace vorn
