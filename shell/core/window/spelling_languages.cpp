/*
 * Splits the list at its colons and passes each entry, then `lang`, through one filter that trims,
 * checks and deduplicates.
 */
#include "core/window/spelling_languages.hpp"

#include <algorithm>
#include <string_view>

namespace vorn {

namespace {

void add_locale(std::string_view locale, std::vector<std::string>& languages) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return;
  const bool plain = std::all_of(locale.begin(), locale.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
  // An entry with other characters, such as "/", is dropped whole.
  if (!plain) return;
  if (std::find(languages.begin(), languages.end(), locale) == languages.end()) {
    languages.emplace_back(locale);
  }
}

}  // namespace

std::vector<std::string> spelling_languages(const char* language, const char* lang) {
  std::vector<std::string> languages;
  for (std::string_view rest = language != nullptr ? language : ""; !rest.empty();) {
    const auto colon = rest.find(':');
    add_locale(rest.substr(0, colon), languages);
    // Without the npos test, npos + 1 would wrap to 0 and the last entry would be read forever.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  add_locale(lang != nullptr ? lang : "", languages);
  return languages;
}

}  // namespace vorn
