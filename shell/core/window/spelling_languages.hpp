#pragma once

#include <string>
#include <vector>

namespace vorn {

// The languages to check spelling in, from the user's locale: each entry of `language` (the
// colon-separated LANGUAGE list) and then `lang` (LANG), without codeset or modifier
// ("de_DE.UTF-8" -> "de_DE"), in order and without repeats. The C and POSIX locales name no
// language. Either may be null. Which of them have a dictionary is for the spell checker to say.
std::vector<std::string> spelling_languages(const char* language, const char* lang);

}  // namespace vorn
