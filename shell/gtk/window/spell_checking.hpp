#pragma once

#include <string>
#include <vector>

#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// Turns spell checking on for every view and frame of `context`, in those of `languages` that the
// spell checker has a dictionary for. With none of them, spell checking stays off.
void enable_spell_checking(WebKitWebContext* context, const std::vector<std::string>& languages);

}  // namespace vorn::gtk
