#include "core/assets/utf8_repair.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

constexpr const char* kFffd = "\xEF\xBF\xBD";

std::string fffd(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += kFffd;
  return text;
}

TEST(Utf8Repair, KeepsValidTextByteForByte) {
  const std::string cases[] = {
      "",
      "plain ASCII <p>",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x80",  // 2-, 3- and 4-byte sequences
      std::string("nul\0inside", 10),
      "\xEF\xBF\xBD already a replacement",
      "\xF4\x8F\xBF\xBF",  // U+10FFFF, the last code point
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(repair_utf8(text), text);
  }
}

TEST(Utf8Repair, ReplacesEachMaximalSubpartOfAnIllFormedSequence) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"caf\xE9", "caf" + fffd(1)},   // Latin-1 byte
      {"\x80", fffd(1)},              // lone continuation byte
      {"\xC0\xAF", fffd(2)},          // overlong form: no valid prefix
      {"\xE0\x80\xAF", fffd(3)},      // overlong three-byte form
      {"\xED\xA0\x80", fffd(3)},      // encoded surrogate
      {"\xF4\x90\x80\x80", fffd(4)},  // above U+10FFFF
      {"\xE2\x82", fffd(1)},          // truncated at the end: one subpart
      {"\xF0\x9F\x9A"
       "A",
       fffd(1) + "A"},        // truncated before ASCII
      {"\xF5\xFF", fffd(2)},  // bytes that never occur
      // The example of the Unicode Standard (U+FFFD substitution of maximal subparts).
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + fffd(3) + "b" + fffd(1) + "c" + fffd(2) + "d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(repair_utf8(c.input), c.expected) << testing::PrintToString(c.input);
  }
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

TEST(Utf8Validity, AgreesWithRepair) {
  for (const std::string& text : std::vector<std::string>{
           "", "plain", "caf\xC3\xA9", "\xF0\x9F\x98\x80", "\xFF", "a\xC3", "\xED\xA0\x80",
           "\xC0\xAF", "\xF4\x90\x80\x80", std::string("nul\0inside", 10)}) {
    EXPECT_EQ(is_valid_utf8(text), repair_utf8(text) == text) << text;
  }
}

TEST(Utf8Validity, FindsAFaultAtAnyOffsetOfALongAsciiRun) {
  // ASCII is checked several bytes at a time: a sequence must be judged wherever it sits
  // relative to those steps, including cut off by the end of the text.
  const std::vector<std::string> sequences = {"\xC3\xA9", "\xF0\x9F\x98\x80", "\xFF",
                                              "\xC3",     "\xED\xA0\x80",     "\xF0\x9F\x98"};
  for (const std::string& sequence : sequences) {
    for (std::size_t before = 0; before < 20; ++before) {
      for (const std::size_t after : {0, 1, 7, 8, 9}) {
        const std::string text = std::string(before, 'a') + sequence + std::string(after, 'b');
        EXPECT_EQ(is_valid_utf8(text), repair_utf8(text) == text)
            << testing::PrintToString(sequence) << " after " << before << " bytes";
      }
    }
  }
}

}  // namespace
}  // namespace vorn
