#include "gtk/window/spell_checking.hpp"

namespace vorn::gtk {

void enable_spell_checking(WebKitWebContext* context, const std::vector<std::string>& languages) {
  if (languages.empty()) return;
  std::vector<const gchar*> names;
  names.reserve(languages.size() + 1);
  for (const auto& language : languages) names.push_back(language.c_str());
  names.push_back(nullptr);
  // WebKit keeps only the languages it has a dictionary for, and lists only those.
  webkit_web_context_set_spell_checking_languages(context, names.data());
  const gchar* const* usable = webkit_web_context_get_spell_checking_languages(context);
  if (usable != nullptr && usable[0] != nullptr) {
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
  }
}

}  // namespace vorn::gtk
