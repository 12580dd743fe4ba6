/*
 * Checks how two locale strings become one ordered list of spelling languages, with the
 * colon-separated first string ahead of the second.
 */
#include "core/window/spelling_languages.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(SpellingLanguages, FromLanguageThenLang) {
  using List = std::vector<std::string>;
  const struct {
    // Either string may be null, which gives the same result as an empty one.
    const char* language;
    const char* lang;
    // Encoding and modifier are cut off, so "de_DE.UTF-8@euro" becomes "de_DE"; "C" and "POSIX"
    // name no language and add nothing.
    List languages;
  } cases[] = {
      {nullptr, nullptr, {}},
      {nullptr, "en_US.UTF-8", {"en_US"}},
      {"", "de_DE.UTF-8@euro", {"de_DE"}},
      {"fr_FR:de_DE", "en_US.UTF-8", {"fr_FR", "de_DE", "en_US"}},
      {"en_GB:en", "en_GB.UTF-8", {"en_GB", "en"}},  // repeats dropped
      {"::en_US::", nullptr, {"en_US"}},             // empty entries
      {nullptr, "C", {}},
      {nullptr, "C.UTF-8", {}},
      {"POSIX", "C", {}},
      {"sr_RS@latin", nullptr, {"sr_RS"}},
      {"../../etc/passwd:en_US", "x y", {"en_US"}},  // nothing that is not a language tag
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spelling_languages(c.language, c.lang), c.languages)
        << (c.language != nullptr ? c.language : "(null)") << " / "
        << (c.lang != nullptr ? c.lang : "(null)");
  }
}

}  // namespace
}  // namespace vorn
